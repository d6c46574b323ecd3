/*
 * Keeps the window's menu ticks, controls and system switches in step with stored settings. A
 * table maps each flag's menu item to its setting key, to whether its tick is reversed, and to the
 * one effect it drives. Toggle and SetFlag store the new value first, and Apply then reads it
 * back, so ticks and effects follow what was stored rather than what was asked for. The two
 * position sub-menus store a small integer under their key and tick the item whose position
 * matches it. Work that only the window can do goes through Hooks, and an empty hook is skipped.
 */
#include "app/SettingsToggles.h"

#include "app/TNApplication.h"
#include "app/UpdateSettings.h"
#include "net/TNContext.h"
#include "net/TNWindowPort.h"
#include "platform/Folders.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"

#include <algorithm>

namespace {

// Each flag has one consequence beyond its tick. ExitAllowed, TrayIcon and Sound pass the stored
// value to the window's hook, and AdLine recomputes the ad line from its own setting.
enum class Effect {
    None,
    Show,         // the control is shown while the flag is on
    Mirror,       // the control (a check box) is ticked like the item
    StartupEntry, // the start-up entry follows the flag
    ExitAllowed,
    TrayIcon,
    Sound,
    UpdateWarning, // changing it needs a restart, which the user is told
    Counter,       // the counter and price are computed again
    AdLine,
};

// These are the setting keys of the two position sub-menus and of the sidebar's stored width.
constexpr const char* kQuickPanelKey = "PoziceFastu";
constexpr const char* kSidebarKey = "PoziceSidebaru";
constexpr const char* kSidebarWidthKey = "SirkaSidebaru";
constexpr const char* kContactOptionsItem = "mnuViewContactsOptions";
constexpr const char* kSoundItem = "mnuPovolitZvuk";
constexpr const char* kUpdateItem = "mnuPovolitAutomatickouAktualizaci";
// The three after-send items. The table below uses the same pointers, so ApplyAfterSendChoices
// finds exactly these rows.
constexpr const char* kAfterSendItems[] = {"mnuAfterSentArchive", "mnuAfterSentDeleteText",
                                           "mnuAfterSentDeleteRecipient"};

// Returns the first item whose position matches, or nullptr when none does. For example,
// quick-panel position 2 is none of 0, 1 and 3.
const char* MenuItemFor(const std::vector<SettingsToggles::PositionItem>& items, int position) {
    for (const SettingsToggles::PositionItem& item : items)
        if (item.position == position)
            return item.menuItem;
    return nullptr;
}

} // namespace

// Defined here so the table stays private to this file. The control is nullptr for every effect
// other than Show and Mirror.
struct SettingsToggles::Flag {
    const char* menuItem;
    const char* key;
    bool tickedWhenOff;
    Effect effect;
    const char* control;
};

namespace {

using Flag = SettingsToggles::Flag;
using Z = TNOdesilanaZprava;

// Lists every menu item that Toggle handles. Two rows tick their item when the setting is off:
// with SettingsAppExitAllowed at 1, mnuDontExit is unticked, and with ShowInfoPanelAds at 0,
// mnuZakazatInfoPanelAds is ticked.
const Flag kFlags[] = {
    {kContactOptionsItem, "ZobrazitMoznostiKontaktu", false, Effect::Show, "pMoznosti"},
    {"mnuShowStatusBar", "ShowStatusBar", false, Effect::Show, "statusBar"},
    {kAfterSendItems[0], "Archivovat", false, Effect::Mirror, Z::kArchiveBox},
    {kAfterSendItems[1], "VymazatText", false, Effect::Mirror, Z::kClearTextBox},
    {kAfterSendItems[2], "VymazatCislo", false, Effect::Mirror, Z::kClearNumberBox},
    {"mnuAutorun", "SettingsStartup", false, Effect::StartupEntry, nullptr},
    {"mnuDontExit", "SettingsAppExitAllowed", true, Effect::ExitAllowed, nullptr},
    {"mnuShowTrayIcon", "ShowTrayIcon", false, Effect::TrayIcon, nullptr},
    {kSoundItem, "PovolitZvuk", false, Effect::Sound, nullptr},
    {"mnuAutomatickeNastaveniOperatoraPodlePredvolby",
     "AutomatickeNastaveniOperatoraPodlePredvolby", false, Effect::None, nullptr},
    {"mnuPovolitAutomatickyRestart", "PovolitAutomatickyRestart3", false, Effect::None, nullptr},
    {kUpdateItem, "PovolitAutomatickouAktualizaci", false, Effect::UpdateWarning, nullptr},
    {"mnuPriVypadkuOdeslatPlacenouSMS", "PriVypadkuOdeslatPlacenouSMS", false, Effect::Counter,
     nullptr},
    {"mnuZavritHorniReklamniPruh", "ZavritHorniReklamniPruh", false, Effect::AdLine, nullptr},
    {"mnuZakazatDialogovouReklamu", "ZakazatDialogovouReklamu", false, Effect::None, nullptr},
    {"mnuZakazatInfoPanelAds", "ShowInfoPanelAds", true, Effect::None, nullptr},
};

// Searches the table linearly, comparing names as strings. The first matching row wins, and an
// unknown name gives nullptr, which every caller here treats as nothing to do.
const Flag* FindFlag(const std::string& menuItem) {
    const auto found = std::find_if(std::begin(kFlags), std::end(kFlags),
                                    [&](const Flag& flag) { return menuItem == flag.menuItem; });
    return found != std::end(kFlags) ? &*found : nullptr;
}

// Calls a std::function hook only when it is set. The arguments are passed on by value.
template <typename Hook, typename... Args> void Call(const Hook& hook, Args... args) {
    if (hook)
        hook(args...);
}

} // namespace

SettingsToggles::SettingsToggles(TNContext& context, Hooks hooks, platform::Autostart autostart)
    : ctx_(context), hooks_(std::move(hooks)), autostart_(std::move(autostart)) {}

// Returns the menu item names in the table's order.
std::vector<std::string> SettingsToggles::FlagItems() {
    std::vector<std::string> items;
    for (const Flag& flag : kFlags)
        items.emplace_back(flag.menuItem);
    return items;
}

const std::vector<SettingsToggles::PositionItem>& SettingsToggles::QuickPanelItems() {
    // Built once, on the first call. Callers keep the returned reference.
    static const std::vector<PositionItem> items = {{"mnuViewFastHide", kQuickPanelHidden},
                                                    {"mnuViewFastTop", kQuickPanelTop},
                                                    {"mnuViewFastBottom", kQuickPanelBottom}};
    return items;
}

const std::vector<SettingsToggles::PositionItem>& SettingsToggles::SidebarItems() {
    static const std::vector<PositionItem> items = {{"mnuViewSidebarHide", kSidebarHidden},
                                                    {"mnuViewSidebarLeft", kSidebarLeft},
                                                    {"mnuViewSidebarRight", kSidebarRight}};
    return items;
}

bool SettingsToggles::Toggle(const std::string& menuItem) {
    const Flag* flag = FindFlag(menuItem);
    if (flag == nullptr)
        return false;
    // The update flag is stored, ticked and warned about by its own handler, not by SetFlag.
    if (flag->effect == Effect::UpdateWarning) {
        PovolitAutomatickouAktualizaciClick(ctx_); // stores, ticks and warns
        return true;
    }
    // The new value is the opposite of what is stored, not of the tick. So a reversed item such as
    // mnuDontExit still turns over the right way.
    return SetFlag(menuItem, !ctx_.setup.GetBool(flag->key));
}

bool SettingsToggles::SetFlag(const std::string& menuItem, bool on) {
    const Flag* flag = FindFlag(menuItem);
    if (flag == nullptr)
        return false;
    // Stores before applying, because Apply reads the value back from the settings. Passing true
    // also writes the start-up entry for the autorun flag.
    Store(*flag, on);
    Apply(*flag, true);
    return true;
}

void SettingsToggles::Store(const Flag& flag, bool on) {
    // Stored as 1 or 0 with the bool item type.
    ctx_.setup.SetInt(flag.key, on ? 1 : 0, TNSetupItem::kBool);
}

void SettingsToggles::Apply(const Flag& flag, bool writeEntry) {
    // The tick is on when the stored value differs from tickedWhenOff. With on true and
    // tickedWhenOff false the item is ticked; with on true and tickedWhenOff true it is not.
    const bool on = ctx_.setup.GetBool(flag.key);
    ctx_.port.SetChecked(flag.menuItem, on != flag.tickedWhenOff);
    switch (flag.effect) {
    case Effect::Show:
        ctx_.port.SetVisible(flag.control, on);
        break;
    case Effect::Mirror:
        ctx_.port.SetChecked(flag.control, on);
        break;
    case Effect::StartupEntry:
        // The entry is written only when asked. ApplyNamed never writes it, and ApplyAll skips it
        // in development mode.
        if (writeEntry)
            SetStartupEntry(on);
        break;
    case Effect::ExitAllowed:
        Call(hooks_.setExitAllowed, on);
        break;
    case Effect::TrayIcon:
        Call(hooks_.showTrayIcon, on);
        break;
    case Effect::Sound:
        Call(hooks_.setSoundEnabled, on);
        break;
    case Effect::Counter:
        Call(hooks_.updateCounter);
        break;
    case Effect::AdLine:
        ApplyAdLine();
        break;
    // The update flag has no effect here, because Toggle hands it to its own handler before Apply
    // is reached.
    case Effect::UpdateWarning:
    case Effect::None:
        break;
    }
}

void SettingsToggles::ApplyNamed(const char* menuItem) {
    // Ticks and applies an item by name without touching the start-up entry. Unknown names do
    // nothing.
    if (const Flag* flag = FindFlag(menuItem))
        Apply(*flag, false);
}

void SettingsToggles::ChooseQuickPanelPosition(int position) {
    // Any integer is stored. A value that no item has leaves the menu and the panel unchanged when
    // it is applied.
    ctx_.setup.SetInt(kQuickPanelKey, position, TNSetupItem::kSmallInt);
    ApplyQuickPanelPosition();
}

void SettingsToggles::ChooseSidebarPosition(int position) {
    ctx_.setup.SetInt(kSidebarKey, position, TNSetupItem::kSmallInt);
    ApplySidebarPosition();
}

int SettingsToggles::TickStoredPosition(const char* key, const std::vector<PositionItem>& items) {
    // Only the matching item is ticked; no item is unticked here.
    const int position = ctx_.setup.GetInt(key);
    const char* item = MenuItemFor(items, position);
    if (item == nullptr)
        return -1;
    ctx_.port.SetChecked(item, true);
    return position;
}

void SettingsToggles::ApplyQuickPanelPosition() {
    const int position = TickStoredPosition(kQuickPanelKey, QuickPanelItems());
    if (position >= 0)
        Call(hooks_.placeQuickPanel, position);
}

void SettingsToggles::ApplySidebarPosition() {
    const int position = TickStoredPosition(kSidebarKey, SidebarItems());
    // The width is at least kNarrowestSidebar, so a stored 0 gives 30.
    const int width = std::max<int>(ctx_.setup.GetInt(kSidebarWidthKey), kNarrowestSidebar);
    if (position >= 0)
        Call(hooks_.placeSidebar, position, width);
}

void SettingsToggles::ShowContactOptions(bool shown) {
    // Goes through SetFlag, so the choice is stored as well as shown.
    SetFlag(kContactOptionsItem, shown);
}

void SettingsToggles::ApplySoundSwitch() {
    ApplyNamed(kSoundItem);
}

void SettingsToggles::ApplyAfterSendChoices() {
    for (const char* item : kAfterSendItems)
        ApplyNamed(item);
}

void SettingsToggles::ApplyAdLine() {
    const bool closed = ctx_.setup.GetBool("ZavritHorniReklamniPruh");
    // The ad line is visible only while ads are available and the user has not closed it. With
    // adsAvailable_ false it always stays hidden.
    ctx_.port.SetVisible("pTextAd", adsAvailable_ && !closed);
}

bool SettingsToggles::SetStartupEntry(bool enabled) {
    // The platform helper gets the executable path and the autorun argument, and its result is
    // returned unchanged.
    return autostart_.Set(enabled, platform::ExecutablePath(), kAutorunArgument);
}

void SettingsToggles::ApplyAll() {
    // The start-up entry is rewritten only outside development mode. The positions are applied
    // after all flags.
    for (const Flag& flag : kFlags)
        Apply(flag, !Application().developmentMode);
    ApplySidebarPosition();
    ApplyQuickPanelPosition();
}
