// The controller's operations on the stores and the window, against a recording window port.
#include "app/TNGlobal.h"
#include "app/GlobalObjects.h"
#include "app/SettingsToggles.h"
#include "app/TNApplication.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

// The fixture builds the global objects over temporary installation roots and a recording port.
// Its hooks record each dialog opened, the last contact-action enable state and the tray icon's
// visibility, while boxes records the message boxes shown and gives back the answer a test sets.
class TNGlobalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Fill(Deployment{});
        const TNFolderRoots roots = InstallationRoots(folder.path());
        objects = std::make_unique<GlobalObjects>(Application(), g, port, 1024, 768, roots);
        TNGlobal::WindowHooks hooks;
        hooks.openDialog = [this](const std::string& page, int item) {
            dialogs.push_back({page, item});
        };
        hooks.enableContactActions = [this](bool enable) { contactActionsEnabled = enable; };
        hooks.showTrayIcon = [this](bool shown) { trayIconShown = shown; };
        controller = std::make_unique<TNGlobal>(*objects, std::move(hooks));
    }

    // Contacts shown in the sidebar in name order; returns their indexes in the store.
    void AddContacts(std::initializer_list<std::pair<const char*, const char*>> namesAndPhones) {
        // The sidebar is filled again after the adds, so its rows follow name order, not store
        // order.
        for (const auto& [name, phone] : namesAndPhones)
            objects->contacts[objects->contacts.Add(TNString(name))].phone().Assign(phone);
        controller->FillContactsSidebar();
    }
    // The sidebar row the user selected, as the list reports it.
    void SelectRow(int row) { port.AnswerSelection("listKontakty", row); }

    struct Dialog {
        std::string page;
        int item;
        bool operator==(const Dialog&) const = default;
        friend void PrintTo(const Dialog& d, std::ostream* os) { *os << d.page << " " << d.item; }
    };

    // The last text and hint a status panel was given.
    PortCall LastPanel(int panel) {
        // When the panel was never set, a default PortCall comes back with an empty operation,
        // which the credit test relies on.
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
    std::vector<Dialog> dialogs;
    std::optional<bool> contactActionsEnabled;
    std::optional<bool> trayIconShown;
    RecordedMessages boxes;
};

// Credit is counted in hundredths: 12345 shows "123,45 Kč" and 5 shows "0,05 Kč". Zero or a
// negative credit shows the plain label, and an unlimited flag of 1 shows unlimited messages
// whatever the credit.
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
    // A flag of 2 is neither 0 nor 1, so the credit panel gets no call and its last call stays
    // empty.
    g.unlimitedMessages = 2;
    controller->ShowCredit();
    EXPECT_EQ(LastPanel(TNWindowPort::kCreditPanel).operation, "");
    // The SMSmanager panel names the service until a credit is known.
    EXPECT_EQ(LastPanel(TNWindowPort::kAccountPanel).text, "SMSmanager.cz");
    // The account panel uses the same two-decimal format: a stored 250 shows "2,50 Kč".
    objects->setup.SetInt("SMSmanagerCredit", 250, TNSetupItem::kInt32);
    controller->ShowCredit();
    EXPECT_EQ(LastPanel(TNWindowPort::kAccountPanel).text, ToWin1250("2,50 Kč"));
}

// Sending is allowed when both the text and the recipient are filled in, or when imported
// recipients exist even with both empty. All five send controls follow the same state.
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

// Choosing the placeholder at position 0 still ends with the service's gate selected. The
// controller keeps a 480-character text limit while the text box is given 482.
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

// Ada is pending deletion, so the sidebar lists only Bob at row 0 (store index 1) and Cyril at row
// 1 (store index 2).
TEST_F(TNGlobalTest, EditAndDeleteWorkOnTheSelectedSidebarRowAndAskForOneWithoutIt) {
    objects->contacts[objects->contacts.Add(TNString("Ada"))].deletePending = true;
    AddContacts({{"Bob", "602000002"}, {"Cyril", "603000003"}});
    const struct {
        void (TNGlobal::*action)();
        const char* text;
    } withoutSelection[] = {
        {&TNGlobal::EditSelectedContact, "Není vybrán žádný kontakt k úpravě!\nKliknutím v okně "
                                         "Kontakty vyberte kontakt a akci opakujte."},
        {&TNGlobal::DeleteSelectedContact, "Není vybrán žádný kontakt k vymazání!\nKliknutím v "
                                           "okně Kontakty vyberte kontakt a akci opakujte."},
    };
    for (const auto& c : withoutSelection) {
        // Row -1 means nothing is selected: each action shows exactly one "Vyberte kontakt" box,
        // disables the contact actions and opens no dialog.
        SelectRow(-1);
        (controller.get()->*c.action)();
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].title, "Vyberte kontakt");
        EXPECT_EQ(boxes.messages[0].text, ToWin1250(c.text));
        EXPECT_EQ(contactActionsEnabled, false);
        boxes.messages.clear();
    }
    EXPECT_TRUE(dialogs.empty());

    // Row 1 is Cyril, stored third (Ada waits for deletion and is not listed).
    SelectRow(1);
    controller->EditSelectedContact();
    // Editing maps sidebar row 1 to store index 2, opens the contact dialog on it, makes it the
    // main selection and asks the window to rebuild the contacts.
    EXPECT_EQ(dialogs, (std::vector<Dialog>{{"NovyKontakt", 2}}));
    EXPECT_EQ(contactActionsEnabled, true);
    EXPECT_EQ(objects->contacts.mainSelection, 2);
    EXPECT_EQ(g.windowRequest, kRequestRebuildContacts);
    EXPECT_TRUE(boxes.messages.empty());

    // A double click opens the selected contact, or a new one without a selection.
    dialogs.clear();
    // With row 1 still selected, index 2 is opened; after clearing the selection, -1 is passed,
    // meaning a new contact.
    controller->OpenSelectedOrNewContact();
    SelectRow(-1);
    controller->OpenSelectedOrNewContact();
    EXPECT_EQ(dialogs, (std::vector<Dialog>{{"NovyKontakt", 2}, {"NovyKontakt", -1}}));
}

// Bob's modified flag is cleared first, so the Yes branch is shown to set it. The No answer leaves
// Bob untouched and requests no sync.
TEST_F(TNGlobalTest, ADeletedContactLeavesTheSidebarOnlyAfterYes) {
    AddContacts({{"Ada", "601000001"}, {"Bob", "602000002"}});
    objects->contacts[1].modified = false;
    SelectRow(1);
    boxes.answer = platform::MessageAnswer::No;
    controller->DeleteSelectedContact();
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].title, ToWin1250("Vymazání kontaktu"));
    EXPECT_EQ(boxes.messages[0].text, ToWin1250("Opravdu si přejete vymazat kontakt Bob?"));
    EXPECT_EQ(boxes.messages[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_FALSE(objects->contacts[1].deletePending);
    EXPECT_FALSE(g.syncRequested);

    boxes.answer = platform::MessageAnswer::Yes;
    controller->DeleteSelectedContact();
    EXPECT_TRUE(objects->contacts[1].deletePending);
    EXPECT_TRUE(objects->contacts[1].modified);
    EXPECT_TRUE(g.syncRequested);
    EXPECT_EQ(g.windowRequest, kRequestRebuildContacts);
    // The window applies the request: the sidebar is built again without Bob.
    controller->FillContactsSidebar();
    EXPECT_EQ(port.ItemsOf("listKontakty"), std::vector<std::string>{"Ada"});
    EXPECT_EQ(port.TextOf("labelKontakty"), "Kontakty (1)");
}

// One place below kMaxContacts still lets NewContact open an empty dialog (-1). One more add fills
// the book, and then both actions show the capacity box and open nothing.
TEST_F(TNGlobalTest, NoNewContactOpensOnceTheAddressBookIsFull) {
    TNKontakty& contacts = objects->contacts;
    for (int i = 0; i < TNKontakty::kMaxContacts - 1; ++i)
        contacts.Add(TNString("x"));
    controller->NewContact();
    EXPECT_EQ(dialogs, (std::vector<Dialog>{{"NovyKontakt", -1}}));

    contacts.Add(TNString("x"));
    dialogs.clear();
    port.AnswerText("combo0Prijemce", "777123456");
    // An unknown number leaves the recipient link offering to save it, so clicking the link also
    // tries to create a contact.
    controller->RecipientChanged(); // an unknown number: the link offers to save it
    for (void (TNGlobal::*action)() : {&TNGlobal::NewContact, &TNGlobal::RecipientNameClicked}) {
        (controller.get()->*action)();
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].title, TNKontakty::CapacityCaption().str());
        EXPECT_EQ(boxes.messages[0].text, TNKontakty::CapacityMessage().str());
        boxes.messages.clear();
    }
    EXPECT_TRUE(dialogs.empty());

    // A contact pending deletion makes room again.
    contacts[0].deletePending = true;
    // After a contact is marked for deletion there is room again, and the link opens the dialog
    // with -2, unlike the -1 that NewContact passes.
    controller->RecipientNameClicked();
    EXPECT_EQ(dialogs, (std::vector<Dialog>{{"NovyKontakt", -2}}));
}

TEST_F(TNGlobalTest, TheRecipientsLinkOpensTheRecognisedContact) {
    AddContacts({{"Ada", "601000001"}, {"Bob", "777123456"}});
    port.AnswerText("combo0Prijemce", "777123456");
    controller->RecipientChanged();
    // Bob's number is recognised, so the link opens his store index 1, and focus moves on to the
    // text box.
    controller->RecipientNameClicked();
    EXPECT_EQ(dialogs, (std::vector<Dialog>{{"NovyKontakt", 1}}));
    EXPECT_EQ(port.CallsOf("SetFocus").back().control, "memo00Text");
}

// Leaving the box strips the +420 prefix together with spaces, dots and commas, and keeps the
// nine-digit number. In "+4,20…" the comma is removed first, so the prefix is still found; an
// empty box stays empty.
TEST_F(TNGlobalTest, LeavingTheRecipientBoxKeepsTheNationalNumber) {
    AddContacts({{"Bob", "777123456"}});
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"+420 777 123 456", "777123456"}, {"777.123,456", "777123456"},
        {"+4,20777123456", "777123456"}, // a comma inside the country code goes first
        {"777123456", "777123456"},        {"", ""},
    };
    for (const auto& c : cases) {
        port.AnswerText("combo0Prijemce", c.typed);
        controller->RecipientLeft();
        EXPECT_EQ(port.Text("combo0Prijemce"), c.kept) << c.typed;
    }
    // The cleaned number is recognised as Bob's.
    port.AnswerText("combo0Prijemce", "777 123 456");
    // Calls are cleared so TextOf sees only this write. The cleaned number matches Bob, which
    // enables the item that edits the current recipient.
    port.ClearCalls();
    controller->RecipientLeft();
    EXPECT_EQ(port.TextOf("combo0Prijemce"), "777123456");
    EXPECT_EQ(port.EnabledOf("mnuUpravitAktualnihoPrijemce"), true);
}

// Each contact's modified flag is set again and a sync is requested, so the service gets every
// stored contact.
TEST_F(TNGlobalTest, SynchronisingAllContactsMarksEveryStoredOneForTheService) {
    AddContacts({{"Ada", "601000001"}, {"Bob", "602000002"}});
    objects->contacts[0].modified = false;
    objects->contacts[1].modified = false;
    controller->SyncAllContacts();
    EXPECT_TRUE(objects->contacts[0].modified);
    EXPECT_TRUE(objects->contacts[1].modified);
    EXPECT_TRUE(g.syncRequested);
}

// Signed out, the width change is ignored and the default 180 stays. Signed in, 250 is stored, and
// 12 is raised to the minimum of 30.
TEST_F(TNGlobalTest, TheSidebarWidthIsKeptOnlyForASignedInUser) {
    controller->SidebarWidthChanged(250);
    EXPECT_EQ(objects->setup.GetInt("SirkaSidebaru"), 180);
    g.loggedIn = 1;
    controller->SidebarWidthChanged(250);
    EXPECT_EQ(objects->setup.GetInt("SirkaSidebaru"), 250);
    controller->SidebarWidthChanged(12);
    EXPECT_EQ(objects->setup.GetInt("SirkaSidebaru"), 30);
}

// The sidebar's width and the tray icon's tick come back from the settings file as they were set.
TEST_F(TNGlobalTest, TheSidebarWidthAndTheTrayIconChoiceSurviveTheSettingsFile) {
    // Save, reset to defaults (the tray icon is off by default), then load: the width and the tray
    // choice come back. AktivujNastaveni then shows the icon through the hook, and a second toggle
    // hides it again.
    g.loggedIn = 1;
    controller->SidebarWidthChanged(300);
    controller->toggles().Toggle("mnuShowTrayIcon");
    const std::filesystem::path file = folder.path() / "setup-dorin.dat";
    ASSERT_TRUE(objects->setup.Save(file));

    objects->setup.ResetToDefaults();
    EXPECT_FALSE(objects->setup.GetBool("ShowTrayIcon"));
    ASSERT_TRUE(objects->setup.Load(file));
    EXPECT_EQ(objects->setup.GetInt("SirkaSidebaru"), 300);
    controller->AktivujNastaveni();
    EXPECT_EQ(trayIconShown, true);

    controller->toggles().Toggle("mnuShowTrayIcon");
    controller->AktivujNastaveni();
    EXPECT_EQ(trayIconShown, false);
}

} // namespace
