// The settings behind the menu ticks: stored first, ticked from the store, positions applied.
#include "app/SettingsToggles.h"
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "net/TNGlobalState.h"
#include "storage/TNSetupItem.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

class SettingsTogglesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Fill(Deployment{});
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768,
                                                  InstallationRoots(folder.path()));
        SettingsToggles::Hooks hooks;
        hooks.placeQuickPanel = [this](int position) { quickPanel = position; };
        hooks.placeSidebar = [this](int position, int width) { sidebar = {position, width}; };
        hooks.setExitAllowed = [this](bool allowed) { exitAllowed = allowed; };
        toggles = std::make_unique<SettingsToggles>(
            objects->context, std::move(hooks),
            platform::Autostart(folder / "autostart", "Kalvera SMS Virnel"));
    }
    void TearDown() override { Application().developmentMode = false; }

    TNSetup& setup() { return objects->setup; }

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    RecordedMessages boxes;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<SettingsToggles> toggles;
    std::optional<int> quickPanel;
    std::optional<std::pair<int, int>> sidebar;
    std::optional<bool> exitAllowed;
};

// Only the three values of each sub-menu place a panel; any other stored value changes nothing.
TEST_F(SettingsTogglesTest, OnlyTheMenusPositionsPlaceThePanels) {
    setup().SetInt("SirkaSidebaru", 12, TNSetupItem::kInt16); // narrower than allowed
    constexpr bool kSidebar = true;
    const struct {
        bool sidebar; // else the quick panel
        int stored;
        const char* item; // nullptr: nothing placed, nothing ticked
    } cases[] = {
        {kSidebar, 0, "mnuViewSidebarHide"},
        {kSidebar, 2, "mnuViewSidebarRight"},
        {kSidebar, 4, "mnuViewSidebarLeft"},
        {kSidebar, 1, nullptr},
        {kSidebar, 3, nullptr},
        {!kSidebar, 0, "mnuViewFastHide"},
        {!kSidebar, 1, "mnuViewFastTop"},
        {!kSidebar, 3, "mnuViewFastBottom"},
        {!kSidebar, 2, nullptr},
        {!kSidebar, 4, nullptr},
    };
    for (const auto& c : cases) {
        sidebar.reset();
        quickPanel.reset();
        port.ClearCalls();
        setup().SetInt(c.sidebar ? "PoziceSidebaru" : "PoziceFastu", c.stored,
                       TNSetupItem::kSmallInt);
        if (c.sidebar)
            toggles->ApplySidebarPosition();
        else
            toggles->ApplyQuickPanelPosition();
        const bool placed = sidebar.has_value() || quickPanel.has_value();
        EXPECT_EQ(placed, c.item != nullptr) << c.stored;
        EXPECT_EQ(port.Count("SetChecked"), c.item != nullptr ? 1 : 0) << c.stored;
        if (c.item != nullptr) {
            EXPECT_TRUE(port.Checked(c.item)) << c.stored;
            EXPECT_EQ(c.sidebar ? sidebar->first : *quickPanel, c.stored);
        }
        if (c.item != nullptr && c.sidebar) {
            EXPECT_EQ(sidebar->second, 30) << "the narrowest sidebar";
        }
    }
    toggles->ChooseSidebarPosition(SettingsToggles::kSidebarLeft);
    EXPECT_EQ(setup().GetInt("PoziceSidebaru"), 4);
}

// A toggle turns the stored value over whatever the item showed, and the item then shows the
// store: ticked when on, or for the two negated items when off.
TEST_F(SettingsTogglesTest, AToggleTurnsTheStoredFlagOverAndTicksFromTheStore) {
    const struct {
        const char* item;
        const char* key;
        bool negated;
    } cases[] = {
        {"mnuDontExit", "SettingsAppExitAllowed", true},
        {"mnuZakazatInfoPanelAds", "ShowInfoPanelAds", true},
        {"mnuPriVypadkuOdeslatPlacenouSMS", "PriVypadkuOdeslatPlacenouSMS", false},
        {"mnuAfterSentDeleteRecipient", "VymazatCislo", false},
    };
    for (const auto& c : cases) {
        const bool before = setup().GetBool(c.key);
        port.AnswerChecked(c.item, !before); // a tick out of step with the store
        ASSERT_TRUE(toggles->Toggle(c.item)) << c.item;
        EXPECT_EQ(setup().GetBool(c.key), !before) << c.item;
        EXPECT_EQ(port.Checked(c.item), !before != c.negated) << c.item;
    }
    EXPECT_EQ(exitAllowed, true);
    EXPECT_TRUE(port.Checked("check0VymazatCislo")) << "the compose page's box follows";
    EXPECT_FALSE(toggles->Toggle("mnuKonec"));
}

// After a sign-in the stored choice of the start-up entry is written again, but a development
// copy leaves the desktop's start-up alone.
TEST_F(SettingsTogglesTest, TheStartupEntryFollowsTheStoreExceptInDevelopmentMode) {
    const platform::Autostart& entry = toggles->autostart();
    Application().developmentMode = true;
    toggles->ApplyAll();
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(port.Checked("mnuAutorun"));

    Application().developmentMode = false;
    toggles->ApplyAll();
    EXPECT_TRUE(entry.Exists());
    toggles->Toggle("mnuAutorun");
    EXPECT_FALSE(setup().GetBool("SettingsStartup"));
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(port.Checked("mnuAutorun"));
}

} // namespace
