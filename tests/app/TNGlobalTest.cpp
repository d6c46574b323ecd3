// The controller's operations on the stores and the window, against a recording window port.
#include "app/TNGlobal.h"
#include "app/GlobalObjects.h"
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class TNGlobalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Fill(Deployment{});
        TNFolderRoots roots;
        roots.dataHome = folder.path() / "share";
        roots.programFolder = folder.path() / "program";
        roots.config = folder.path() / "config";
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768, roots);
        controller = std::make_unique<TNGlobal>(*objects, TNGlobal::WindowHooks{});
    }

    // The last text and hint a status panel was given.
    PortCall LastPanel(int panel) {
        PortCall last;
        for (const PortCall& call : port.CallsOf("SetStatusPanel"))
            if (call.first == panel)
                last = call;
        return last;
    }

    TempFolder folder;
    TNGlobalState g;
    RecordingPort port;
    std::unique_ptr<GlobalObjects> objects;
    std::unique_ptr<TNGlobal> controller;
};

TEST_F(TNGlobalTest, TheCreditPanelFollowsTheCreditAndUnlimitedMessages) {
    const struct {
        std::int32_t credit;
        std::int32_t unlimited;
        const char* text;
    } cases[] = {
        {0, 0, "Kredit"},  {-50, 0, "Kredit"},      {12345, 0, "123,45 Kč"},
        {5, 0, "0,05 Kč"}, {0, 1, "Neomezené SMS"}, {99999, 1, "Neomezené SMS"},
    };
    for (const auto& c : cases) {
        g.credit = c.credit;
        g.unlimitedMessages = c.unlimited;
        controller->ShowCredit();
        EXPECT_EQ(LastPanel(TNWindowPort::kCreditPanel).text, ToWin1250(c.text)) << c.credit;
    }
    // Another value of the unlimited flag leaves the panel as it was.
    port.ClearCalls();
    g.unlimitedMessages = 2;
    controller->ShowCredit();
    EXPECT_EQ(LastPanel(TNWindowPort::kCreditPanel).operation, "");
    // The SMSmanager panel names the service until a credit is known.
    EXPECT_EQ(LastPanel(TNWindowPort::kAccountPanel).text, "SMSmanager.cz");
    objects->setup.SetInt("SMSmanagerCredit", 250, TNSetupItem::kInt32);
    controller->ShowCredit();
    EXPECT_EQ(LastPanel(TNWindowPort::kAccountPanel).text, ToWin1250("2,50 Kč"));
}

TEST_F(TNGlobalTest, SendControlsNeedTextAndRecipientOrAnImport) {
    const struct {
        const char* text;
        const char* recipient;
        int imported;
        bool enabled;
    } cases[] = {
        {"Ahoj", "777123456", 0, true},
        {"Ahoj", "", 0, false},
        {"", "777123456", 0, false},
        {"", "", 2, true},
    };
    for (const auto& c : cases) {
        port.AnswerText("memo00Text", c.text);
        port.AnswerText("combo0Prijemce", c.recipient);
        objects->import.Resize(c.imported);
        controller->UpdateSendControls();
        for (const char* control : {"btnOdeslat", "btn0Odeslat", "mnuSend", "mnuSend2", "mnuSend3"})
            EXPECT_EQ(port.EnabledOf(control), c.enabled) << control << " " << c.text;
    }
}

TEST_F(TNGlobalTest, AnyGateChoiceEndsOnTheServicesGateWithItsLimits) {
    port.AnswerSelection("combo0Brana", 0); // "Vyberte SMS bránu"
    controller->GateChanged();
    const std::vector<PortCall> selections = port.CallsOf("SetSelection");
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.front().control, "combo0Brana");
    EXPECT_EQ(selections.front().first, objects->gates.PositionOf(TNGates::kServiceGate));
    EXPECT_EQ(g.maxTextLength, 480);
    EXPECT_EQ(port.CallsOf("SetMaxLength").back().first, 482);
    // The sender list of the service's gate offers nothing to choose.
    EXPECT_EQ(port.ItemsOf("combo0CisloOdesilatele"),
              std::vector<std::string>{ToWin1250("Není podporováno")});
    EXPECT_EQ(port.EnabledOf("combo0CisloOdesilatele"), false);
}

} // namespace
