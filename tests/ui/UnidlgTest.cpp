// The universal dialog's pages in the real program against a real kalvera-service: the contact
// editor, the about box, the credit, proxy and signature pages.
#include "tests/ui/DesktopFixture.h"

#include "net/ProxySettings.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/HoldingServer.h"
#include "ui/Text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

#include <fstream>
#include <optional>

namespace {

using DialogTest = DesktopTest;

// Widgets hold QString while the contact store and the recorded message boxes hold Windows-1250
// bytes, so expected widget texts are built from UTF-8 literals here and expected stored texts go
// through ToWin1250.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A copy of the contact of that name, when the store has one.
std::optional<TNKontakt> FindContact(Desktop& desktop, const char* utf8Name) {
    TNKontakty& contacts = desktop.objects().contacts;
    // The guard returned by lock() lives until the function returns, so the name check and the
    // copy of the matching entry both happen under it.
    auto lock = contacts.lock();
    // Names are compared as Windows-1250 bytes, the form the store keeps them in; an entry for
    // which IsListed() is false is skipped even with the same name, and when several listed
    // entries match, the one with the lowest index is returned.
    for (int i = 0; i < contacts.count(); ++i)
        if (contacts[i].fullName.str() == ToWin1250(utf8Name) && contacts[i].IsListed())
            return contacts[i];
    return std::nullopt;
}

// The contact reached the service: it has the service's identifier and nothing left to send.
bool AtTheService(Desktop& desktop, const char* utf8Name) {
    // Both conditions are needed: a contact that already has a serverId keeps it while a later
    // edit waits to be sent, so only a cleared modified flag shows the last change arrived; a
    // missing contact gives false.
    const std::optional<TNKontakt> contact = FindContact(desktop, utf8Name);
    return contact && contact->serverId != 0 && !contact->modified;
}

QAction* MenuItem(QWidget& window, const char* name) {
    // findChild searches the window's descendants by object name and yields null when none
    // matches, which is why every caller asserts the result before triggering it.
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// The settings file as the next sign-in reads it.
std::unique_ptr<TNSetup> StoredSettings(Desktop& desktop) {
    // A fresh TNSetup loaded from the settings file shows what was written to disk, not the values
    // the running desktop holds in memory; the remaining constructor arguments are passed as
    // given.
    auto setup = std::make_unique<TNSetup>(Application().setupMagic, 1024, 768);
    setup->Load(desktop.objects().dirs.settingsFile());
    return setup;
}

void TypeInto(QLineEdit* edit, const QString& text) {
    // Clearing first makes the field end up holding exactly the typed text instead of having it
    // inserted into a prefilled value at the cursor.
    edit->clear();
    Type(edit, text);
}

TEST_F(DialogTest, TheContactEditorAddsAndEditsContactsThatReachTheService) {
    // A fixture of its own keeps this test's seeded contacts and the changes it sends apart from
    // the shared service; the demo seeding yields three contacts, hence the count of 3 after
    // sign-in.
    ServiceFixture own;
    ASSERT_TRUE(own.ok()) << own.error();
    const std::optional<DemoCredentials> account = own.SeedDemo();
    ASSERT_TRUE(account.has_value());
    Open(own);
    SignIn(account->email, account->password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));

    // The first lambda opens the dialog and the second receives it while it is shown; the test
    // stops if InDialog reports failure.
    ASSERT_TRUE(InDialog([&] { window().btnPridatNovyKontakt->click(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.windowTitle(), U("Přidat nový kontakt do adresáře"));
                             EXPECT_EQ(d.labelNadpis->text(), U("Nový kontakt"));
                             // Both buttons are expected at 69 pixels wide on the new-contact
                             // page.
                             EXPECT_EQ(d.btnUlozit->width(), 69);
                             EXPECT_EQ(d.btnZavrit->width(), 69);
                             EXPECT_EQ(d.combo7Predvolba->currentText(), QStringLiteral("+420"));
                             TypeInto(d.edit7CeleJmeno, U("Eva Malá"));
                             // The phone field is empty on a new contact, so the digits are
                             // clicked straight in without clearing.
                             QTest::keyClicks(d.edit7MobilniTelefon, QStringLiteral("777111222"));
                             // The gate is left untouched: its default is checked here and shows
                             // up in the store as gateId 4.
                             EXPECT_EQ(d.combo7Brana->currentText(), U("Běžná SMS"));
                             d.btnUlozit->click();
                             EXPECT_TRUE(d.saved);
                         }));
    // The list grows from 3 to 4 only once the saved contact reaches the main window; WaitFor
    // polls up to kServiceTimeoutMs.
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 4; }, kServiceTimeoutMs));
    EXPECT_EQ(window().labelKontakty->text(), QStringLiteral("Kontakty (4)"));
    const std::optional<TNKontakt> eva = FindContact(*desktop, "Eva Malá");
    ASSERT_TRUE(eva.has_value());
    EXPECT_EQ(eva->phone().str(), "777111222");
    EXPECT_EQ(eva->gateId(), 4);
    // Saving stores the contact locally first; this wait covers the later upload that gives it a
    // serverId and clears modified.
    ASSERT_TRUE(WaitFor([&] { return AtTheService(*desktop, "Eva Malá"); }, kServiceTimeoutMs));

    // Editing through the recipient's link changes the e-mail and keeps everything else.
    const std::optional<TNKontakt> before = FindContact(*desktop, "Jan Novák");
    ASSERT_TRUE(before.has_value());
    // Typing a stored contact's number into the recipient box makes the name label next to it
    // refer to that contact, so clicking the label opens the editor in its edit mode.
    QLineEdit* recipient = window().combo0Prijemce->lineEdit();
    recipient->clear();
    QTest::keyClicks(recipient, FromCz(before->phone().view()));
    // The label's clicked signal is emitted directly instead of simulating a mouse press.
    ASSERT_TRUE(InDialog([&] { window().label0RecipientName->clicked(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.windowTitle(), U("Upravit kontakt"));
                             EXPECT_EQ(d.edit7CeleJmeno->text(), U("Jan Novák"));
                             TypeInto(d.edit7Email, QStringLiteral("jan.novy@example.cz"));
                             d.btnUlozit->click();
                         }));
    // Each field is compared with the copy taken before the edit; an unchanged serverId shows the
    // save updated the existing record rather than adding a new one.
    const std::optional<TNKontakt> after = FindContact(*desktop, "Jan Novák");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->email().str(), "jan.novy@example.cz");
    EXPECT_EQ(after->phone(), before->phone());
    EXPECT_EQ(after->gateId(), before->gateId());
    EXPECT_EQ(after->note, before->note);
    EXPECT_EQ(after->notify, before->notify);
    // Compare returns 0 for equal dates, so the birthday must come back exactly as it was.
    EXPECT_EQ(after->birthday.Compare(before->birthday), 0);
    EXPECT_EQ(after->serverId, before->serverId);

    // A new contact from the recipient right after that edit shows only the number and the gate.
    recipient->clear();
    // A number no contact has turns the label into the save prompt, and clicking it opens the
    // new-contact page prefilled with that number.
    QTest::keyClicks(recipient, QStringLiteral("608555444"));
    ASSERT_EQ(window().label0RecipientName->text(), U("[Uložit]"));
    // The dialog is closed without pressing Save, so nothing may be added.
    ASSERT_TRUE(InDialog([&] { window().label0RecipientName->clicked(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.windowTitle(), U("Přidat nový kontakt do adresáře"));
                             EXPECT_TRUE(d.edit7CeleJmeno->text().isEmpty());
                             EXPECT_TRUE(d.edit7Email->text().isEmpty());
                             EXPECT_TRUE(d.memo7Poznamka->toPlainText().isEmpty());
                             EXPECT_EQ(d.edit7MobilniTelefon->text(), QStringLiteral("608555444"));
                             EXPECT_EQ(d.combo7Brana->currentText(), U("Běžná SMS"));
                         }));
    EXPECT_EQ(window().listKontakty->count(), 4) << "closed without saving";
    // Only now is the earlier e-mail change checked to have reached the service.
    ASSERT_TRUE(WaitFor([&] { return AtTheService(*desktop, "Jan Novák"); }, kServiceTimeoutMs));

    // Another installation of the account gets both changes.
    desktop.reset();
    Open(own, "second");
    SignIn(account->email, account->password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 4; }, kServiceTimeoutMs));
    ASSERT_TRUE(FindContact(*desktop, "Eva Malá").has_value());
    EXPECT_EQ(FindContact(*desktop, "Jan Novák")->email().str(), "jan.novy@example.cz");
}

TEST_F(DialogTest, AContactWithoutANameIsRefusedAndThePhoneTakesNineDigits) {
    // This test uses the shared service and its demo account rather than a fixture of its own.
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));
    // Called before the dialog opens so that the single box titled "Chyba" counted later comes
    // from this save.
    MessageBoxes::TakeAnswered();

    ASSERT_TRUE(InDialog([&] { window().mnuPridatNovyKontakt->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             // Ten digits are typed and the field keeps only the first nine:
                             // 6081234567 becomes 608123456.
                             QTest::keyClicks(d.edit7MobilniTelefon, QStringLiteral("6081234567"));
                             EXPECT_EQ(d.edit7MobilniTelefon->text(), QStringLiteral("608123456"));
                             d.btnUlozit->click();
                             // BoxesTitled matches the title as given; the recorded text is
                             // compared as Windows-1250 bytes.
                             const auto errors = BoxesTitled("Chyba");
                             ASSERT_EQ(errors.size(), 1u);
                             EXPECT_EQ(errors[0].text,
                                       ToWin1250("Není vyplněna položka \"Celé jméno\"!\nTato "
                                                 "položka je povinná.\nVyplňte ji a opakujte "
                                                 "uložení kontaktu."));
                             // A refused save leaves the dialog open, saved false and focus moved
                             // to the missing full name.
                             EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
                             EXPECT_FALSE(d.saved);
                             EXPECT_EQ(d.focusWidget(), d.edit7CeleJmeno);
                         }));
    // Still the three seeded contacts: nothing reached the list.
    EXPECT_EQ(window().listKontakty->count(), 3);
    EXPECT_FALSE(FindContact(*desktop, "").has_value());
}

// The recipient "+420 777 111 222" fills the editor as the number that is sent (nine digits), and
// what the service or an older program stored beyond the editor's limits is never cut by a save.
TEST_F(DialogTest, TheContactEditorNeverCutsANumberOrANote) {
    ServiceFixture own;
    SignInToOwnDemo(own);
    // The recipient is given in international form with spaces; the editor is expected to drop the
    // prefix and spaces, so "+420 777 111 222" shows as 777111222.
    Compose(QStringLiteral("+420 777 111 222"), QStringLiteral("Ahoj"));
    ASSERT_EQ(window().label0RecipientName->text(), U("[Uložit]"));
    ASSERT_TRUE(InDialog([&] { window().label0RecipientName->clicked(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.edit7MobilniTelefon->text().toStdString(), "777111222");
                             TypeInto(d.edit7CeleJmeno, U("Eva Malá"));
                             d.btnUlozit->click();
                             EXPECT_TRUE(d.saved);
                         }));
    const std::optional<TNKontakt> eva = FindContact(*desktop, "Eva Malá");
    ASSERT_TRUE(eva.has_value());
    EXPECT_EQ(eva->phone().str(), "777111222");

    // The phone has 14 digits against the editor's nine, and the note has 32010 characters.
    const std::string longPhone = "00421905123456";
    const std::string longNote(32010, 'n');
    int index = -1;
    {
        TNKontakty& contacts = desktop->objects().contacts;
        // The entry is written straight into the store under its lock, with modified cleared, so
        // it stands for data that came from elsewhere rather than through the editor.
        auto lock = contacts.lock();
        // Add returns the new entry's index, which is what UniDialog takes to open the editor on
        // that contact.
        index = contacts.Add(Cz("Ota Dlouhý"));
        contacts[index].phone().Assign(longPhone.c_str());
        contacts[index].note.Assign(longNote.c_str());
        contacts[index].modified = false;
    }
    // The page is opened by its name and the contact index, without going through any menu or
    // label.
    ASSERT_TRUE(InDialog([&] { window().UniDialog(QStringLiteral("NovyKontakt"), index); },
                         [&](TfrmUnidlgDorin& d) {
                             // Loading must show the full values, neither cut to nine digits nor
                             // cut in the note.
                             EXPECT_EQ(d.edit7MobilniTelefon->text().toStdString(), longPhone);
                             EXPECT_EQ(d.memo7Poznamka->toPlainText().size(),
                                       static_cast<qsizetype>(longNote.size()));
                             // Only the e-mail is changed; the save must write the over-long phone
                             // and note back unchanged.
                             TypeInto(d.edit7Email, QStringLiteral("ota@example.cz"));
                             d.btnUlozit->click();
                             EXPECT_TRUE(d.saved);
                         }));
    const std::optional<TNKontakt> ota = FindContact(*desktop, "Ota Dlouhý");
    ASSERT_TRUE(ota.has_value());
    EXPECT_EQ(ota->email().str(), "ota@example.cz");
    EXPECT_EQ(ota->phone().str(), longPhone);
    EXPECT_EQ(ota->note.str(), longNote);
}

// The dialog's text controls take the same commands as the main window's, through its hidden
// "Úpravy" menu: Ctrl+B copies the whole name, Ctrl+Del deletes the selection.
TEST_F(DialogTest, TheContactEditorTakesTheTextEditingCommands) {
    Open(*service);
    SignIn(demo.email, demo.password);
    ASSERT_TRUE(WaitFor([&] { return window().listKontakty->count() == 3; }, kServiceTimeoutMs));

    ASSERT_TRUE(InDialog(
        [&] { window().mnuPridatNovyKontakt->trigger(); },
        [&](TfrmUnidlgDorin& d) {
            // popupText must exist for the editing commands to have a menu to live in.
            ASSERT_NE(d.popupText, nullptr);
            // The "Úpravy" menu's action is hidden, but its shortcuts are still expected to work.
            EXPECT_FALSE(d.mnuUpravy->menuAction()->isVisible());
            // Shortcuts reach only an active window, so activation is awaited before any key is
            // sent.
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            d.edit7CeleJmeno->setFocus();
            d.edit7CeleJmeno->setText(QString::fromUtf8("Eva Malá"));
            // The clipboard holds a different text first, so a Ctrl+B that did nothing would fail
            // the next check.
            QApplication::clipboard()->setText(QStringLiteral("untouched"));
            // The failure message prints the name of whichever widget holds focus instead.
            ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == d.edit7CeleJmeno; }))
                << QApplication::focusWidget()->objectName().toStdString();
            QTest::keySequence(d.edit7CeleJmeno, QKeySequence(QStringLiteral("Ctrl+B")));
            EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Eva Malá"));
            QTest::keySequence(d.edit7CeleJmeno, QKeySequence(QStringLiteral("Ctrl+Del")));
            EXPECT_EQ(d.edit7CeleJmeno->text(), QString());
        }));
}

TEST_F(DialogTest, TheAboutBoxHasOnlyCloseAndTheHeadingFollowsTheSetting) {
    Open(*service);
    // The about item is looked up by object name; it is reused after the heading setting changes.
    QAction* about = MenuItem(window(), "mnuOProgramu");
    ASSERT_NE(about, nullptr);
    // The height with the heading shown is kept to compare with the height once the heading is
    // hidden.
    int shownHeight = 0;
    ASSERT_TRUE(InDialog([&] { about->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.windowTitle(), U("O programu SMS Virnel 4"));
                             EXPECT_EQ(d.labelNadpis->text(), U("SMS Virnel 4"));
                             EXPECT_EQ(d.label1Verze->text(), QStringLiteral("  verze 4.09  "));
                             EXPECT_FALSE(d.btnUlozit->isVisible());
                             EXPECT_TRUE(d.btnZavrit->isVisible());
                             EXPECT_EQ(d.btnZavrit->text(), U("Zavřít"));
                             EXPECT_EQ(d.btnZavrit->toolTip(),
                                       U("Zavře okno O programu SMS Virnel 4"));
                             EXPECT_TRUE(d.pNadpis->isVisible());
                             // The size is 417 wide and 257 + 56 + 36 = 349 high; hiding the
                             // heading removes exactly those 56.
                             EXPECT_EQ(d.size(), QSize(417, 257 + 56 + 36));
                             // The centres of the two frames may differ by at most 2 pixels in
                             // total, which allows for rounding when centring.
                             const QPoint offset =
                                 d.frameGeometry().center() - window().frameGeometry().center();
                             EXPECT_LE(offset.manhattanLength(), 2)
                                 << "centred over the main window " << d.frameGeometry().x() << ","
                                 << d.frameGeometry().y() << " " << window().frameGeometry().x()
                                 << "," << window().frameGeometry().y() << " " << d.geometry().x()
                                 << "," << d.geometry().y();
                             shownHeight = d.height();
                             // "O programu..." of an about box's own menu opens nothing more.
                             EXPECT_EQ(DialogsOpenedBy([&] { d.mnuOProgramu->trigger(); }), 0);
                         }));
    // From another page it opens the about box inside the dialog.
    ASSERT_TRUE(InDialog([&] { window().label9Proxy->clicked(); },
                         [&](TfrmUnidlgDorin& d) {
                             // The same menu item on another page does open the about box: one
                             // dialog.
                             EXPECT_EQ(DialogsOpenedBy([&] { d.mnuOProgramu->trigger(); }), 1);
                         }));

    // Turning the setting off in memory is enough; the next about box reads it when it opens.
    desktop->objects().setup.SetInt("ZobrazovatRozsirenyTitulek", 0, TNSetupItem::kBool);
    ASSERT_TRUE(InDialog([&] { about->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_FALSE(d.pNadpis->isVisible());
                             // With the heading hidden the dialog is 56 pixels lower: 349 becomes
                             // 293.
                             EXPECT_EQ(d.height(), shownHeight - 56);
                         }));
}

TEST_F(DialogTest, TheCreditPageTellsWhetherTheCreditPaysForTheText) {
    ServiceFixture own;
    ASSERT_TRUE(own.ok()) << own.error();
    // The credit 100 and the price 75 are in hundredths, shown on the page as 1,00 Kč and 0,75 Kč.
    const ServiceAccount account{"kredit@example.cz", "hesloKredit1", 100, 75};
    ASSERT_TRUE(own.AddAccount(account));
    Open(own);
    SignIn(account.email, account.password);
    ASSERT_EQ(desktop->state().credit, 100);
    ASSERT_EQ(desktop->state().messagePrice, 75);

    // The top-up button opens the signed-in link through the desktop's "open".
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path opened = folder.path() / "opened.txt";
    // A shell script named xdg-open writes its first argument to opened.txt instead of opening a
    // browser; putting its folder first on PATH makes it the one found.
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    // owner_all gives the owner execute permission, without which the script could not run.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(bin.c_str()) + ':' + path);

    // With 161 characters on a credit of 100 and a price of 75, the page reports too little
    // credit; at 160 characters it reports enough.
    window().memo00Text->setPlainText(QString(161, QLatin1Char('a')));
    ASSERT_TRUE(InDialog([&] { window().mnuCredit->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.windowTitle(), U("Kredit, ceny a možnosti SMS"));
                             EXPECT_EQ(d.label20Status->text(), U("Nemáte dostatečný kredit!"));
                             EXPECT_EQ(d.label20TotalCredit->text(), U("1,00 Kč"));
                             EXPECT_EQ(d.label20SMSPrice->text(),
                                       U("0,75 Kč vč. DPH\n(nejsme plátci DPH)"));
                             EXPECT_FALSE(d.btnUlozit->isVisible());
                             d.btn20Charge->click();
                         }));
    // PATH is restored right after the dialog so that nothing later runs the script; the script
    // runs as a separate process, so its output is polled for.
    qputenv("PATH", path);
    std::string link;
    ASSERT_TRUE(WaitFor([&] {
        link = TempFolder::ReadFile(opened);
        return !link.empty();
    }));
    // The link is expected to carry the login request with the account's e-mail percent-encoded,
    // the dot as %2E included.
    EXPECT_NE(link.find("ApiReq=dologin&Email=kredit%40example%2Ecz&Hash="), std::string::npos)
        << link;
    // A non-empty hash is what makes the opened page already signed in.
    EXPECT_EQ(link.find("&Hash=&"), std::string::npos) << "signed in: the link carries the hash";
    // The shop's credit page is passed inside the link as a percent-encoded path.
    EXPECT_NE(link.find("%2Fcs%2Fshop%2Fcredit%2Ephp"), std::string::npos) << link;

    window().memo00Text->setPlainText(QString(160, QLatin1Char('a')));
    ASSERT_TRUE(InDialog([&] { window().mnuCredit->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.label20Status->text(), U("Máte dostatek kreditu"));
                         }));
}

// The proxy page's connection test through a proxy that holds its answer.
class HeldConnectionTest : public DialogTest {
protected:
    // What the window showed when a message box came.
    struct AtTheBox {
        // The title is kept as the request's bytes, which is why expectations compare it with
        // ToWin1250 texts.
        std::string title;
        bool busyCursor;
        bool buttonEnabled;
        QString buttonText;
    };

    // The base SetUp must run first so that the service, desktop and demo account exist before the
    // proxy check and the sign-in.
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(proxy.ok());
        Open(*service);
        SignIn(demo.email, demo.password);
        MessageBoxes::TakeAnswered();
        // The handler captures its own copy of the shared pointer, so the vector it appends to
        // lives as long as the handler does.
        boxes = std::make_shared<std::vector<AtTheBox>>();
        // Each box is answered Ok at once so no box waits for a user; the window's state is
        // recorded at the moment the box is requested.
        platform::SetMessageHandler([boxes = boxes, this](const platform::MessageRequest& r) {
            // The QPointer turns null if the button is destroyed, so a box that comes after the
            // dialog has gone records a disabled button and empty text.
            boxes->push_back({r.title, QApplication::overrideCursor() != nullptr,
                              button != nullptr && button->isEnabled(),
                              button != nullptr ? button->text() : QString()});
            return platform::MessageAnswer::Ok;
        });
    }

    // The test started on the page, its request held at the proxy, the dialog still handling
    // its events: a timer of the dialog ticks and the page shows the test running.
    void StartHeldTest(TfrmUnidlgDorin& d) {
        // The handler reads this button, so it must be set before the test can show any box.
        button = d.btnNastaveniProxy;
        d.checkPouzivatProxy->click();
        TypeInto(d.editProxyHost, QStringLiteral("127.0.0.1"));
        TypeInto(d.editProxyPort, QString::number(proxy.port()));
        d.btnNastaveniProxy->click();
        // One request at the holding server means the test is under way and its answer is being
        // held back.
        ASSERT_TRUE(WaitFor([&] { return proxy.Requests() == 1; }, kServiceTimeoutMs));
        bool ticked = false;
        // A timer owned by the dialog can only fire if the dialog's events are still being
        // processed; if the test blocked them, ticked would stay false and the wait would fail.
        QTimer::singleShot(10, &d, [&ticked] { ticked = true; });
        ASSERT_TRUE(WaitFor([&] { return ticked; }));
        // While the answer is held, the button is disabled with the running text and a busy cursor
        // is set, and no box has been shown yet.
        EXPECT_FALSE(d.btnNastaveniProxy->isEnabled());
        EXPECT_EQ(d.btnNastaveniProxy->text(), U("Probíhá ověřování připojení..."));
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(boxes->empty());
    }

    // The server is constructed with the answer it holds back until Release is called.
    HoldingServer proxy{"[ServerCheck:1:]"};
    std::shared_ptr<std::vector<AtTheBox>> boxes;
    // A QPointer rather than a plain pointer, because the handler may run after the dialog and its
    // button are gone.
    QPointer<QPushButton> button;
};

TEST_F(HeldConnectionTest, TheAnswerComesAfterTheWaitWithThePageGivenBackFirst) {
    QAction* proxyItem = MenuItem(window(), "mnuProxyServer");
    ASSERT_NE(proxyItem, nullptr);
    ASSERT_TRUE(InDialog([&] { proxyItem->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             StartHeldTest(d);
                             // Releasing the held answer lets the test finish and its message box
                             // appear.
                             proxy.Release();
                             ASSERT_TRUE(
                                 WaitFor([&] { return !boxes->empty(); }, kServiceTimeoutMs));
                             ASSERT_EQ(boxes->size(), 1u);
                             const AtTheBox& box = boxes->front();
                             EXPECT_EQ(box.title, ToWin1250("Úspěšné spojení"));
                             // At the moment the box appears the cursor is already restored and
                             // the button enabled with its original text again, so the page is
                             // given back before the message.
                             EXPECT_FALSE(box.busyCursor);
                             EXPECT_TRUE(box.buttonEnabled);
                             EXPECT_EQ(box.buttonText, U("Ověřit správnost nastavení připojení"));
                         }));
    // The test sent exactly one request; nothing retried.
    EXPECT_EQ(proxy.Requests(), 1);
}

TEST_F(HeldConnectionTest, ClosingTheDialogEndsTheWaitingTestAndShowsNothing) {
    QAction* proxyItem = MenuItem(window(), "mnuProxyServer");
    ASSERT_NE(proxyItem, nullptr);
    ASSERT_TRUE(InDialog([&] { proxyItem->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             StartHeldTest(d);
                             // Closing while the answer is still held must end the waiting test.
                             d.btnZavrit->click();
                         }));
    // The proxy sees the client leave at once, not at any time-out of the transfer's.
    EXPECT_TRUE(proxy.WaitForAbandoned(1, std::chrono::seconds(10)));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The answer released after the close must lead to no box once pending events are processed.
    proxy.Release();
    QApplication::processEvents();
    EXPECT_TRUE(boxes->empty());
}

TEST_F(DialogTest, StoredProxyValuesCarryTheNextExchange) {
    const std::string user = "alice";
    const std::string password = "Proxy-heslo-7";
    TempFolder proxyFolder;
    // The proxy is started requiring this user and password, so a test without credentials must
    // fail.
    TinyProxy proxy(proxyFolder.path(), user, password);
    ASSERT_TRUE(proxy.ok()) << "tinyproxy did not start";
    Open(*service);
    SignIn(demo.email, demo.password);
    MessageBoxes::TakeAnswered();

    QAction* proxyItem = MenuItem(window(), "mnuProxyServer");
    ASSERT_NE(proxyItem, nullptr);
    ASSERT_TRUE(InDialog(
        [&] { proxyItem->trigger(); },
        [&](TfrmUnidlgDorin& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Proxy server"));
            // Host and authentication stay disabled until the proxy box is ticked; the user field
            // stays disabled until authentication is ticked too.
            EXPECT_FALSE(d.editProxyHost->isEnabled());
            EXPECT_FALSE(d.checkPouzivatOvereniProxy->isEnabled());
            d.checkPouzivatProxy->click();
            EXPECT_TRUE(d.editProxyHost->isEnabled());
            EXPECT_FALSE(d.editProxyUser->isEnabled());
            TypeInto(d.editProxyHost, QStringLiteral("127.0.0.1"));
            TypeInto(d.editProxyPort, QString::number(proxy.port()));
            // Without credentials the proxy lets nothing through.
            d.btnNastaveniProxy->click();
            // The test runs on its own thread; the button comes back with
            // its outcome.
            EXPECT_FALSE(d.btnNastaveniProxy->isEnabled());
            // The button comes back enabled once the test has ended, so its state is polled rather
            // than the box.
            ASSERT_TRUE(
                WaitFor([&] { return d.btnNastaveniProxy->isEnabled(); }, kServiceTimeoutMs));
            auto boxes = BoxesTitled("Chyba");
            ASSERT_EQ(boxes.size(), 1u);
            // find returning 0 means the error text starts with that sentence.
            EXPECT_EQ(boxes[0].text.find(ToWin1250("Spojení se serverem se nepodařilo navázat")),
                      0u);
            d.checkPouzivatOvereniProxy->click();
            EXPECT_TRUE(d.editProxyPass->isEnabled());
            TypeInto(d.editProxyUser, QString::fromStdString(user));
            TypeInto(d.editProxyPass, QString::fromStdString(password));
            // The password field hides its text.
            EXPECT_EQ(d.editProxyPass->echoMode(), QLineEdit::Password);
            d.btnNastaveniProxy->click();
            ASSERT_TRUE(
                WaitFor([&] { return d.btnNastaveniProxy->isEnabled(); }, kServiceTimeoutMs));
            EXPECT_EQ(BoxesTitled("Úspěšné spojení").size(), 1u);
            // Unticking the proxy disables the whole rest of the page.
            d.checkPouzivatProxy->click();
            EXPECT_FALSE(d.checkPouzivatOvereniProxy->isEnabled());
            EXPECT_FALSE(d.editProxyPass->isEnabled());
            // The proxy is ticked again before saving, so the stored values have it in use.
            d.checkPouzivatProxy->click();
            d.btnUlozit->click();
        }));
    // The settings are read back from the file, so this checks what the next sign-in would use.
    const ProxySettings stored = NactiNastaveniProxy(*StoredSettings(*desktop));
    EXPECT_TRUE(stored.use);
    EXPECT_EQ(stored.host, "127.0.0.1");
    // The port is stored as text, hence the comparison with to_string.
    EXPECT_EQ(stored.port, std::to_string(proxy.port()));
    EXPECT_TRUE(stored.authenticate);
    EXPECT_EQ(stored.user, user);
    EXPECT_EQ(stored.password, password);

    // The next synchronisation goes through the proxy's tunnel to the service.
    const std::string servicePort = service->httpsUrl().substr(service->httpsUrl().rfind(':') + 1);
    // The sign-in happened before the proxy was set, so the log must not yet hold a tunnel to the
    // service.
    ASSERT_EQ(proxy.Log().find("CONNECT 127.0.0.1:" + servicePort), std::string::npos);
    // Raising the flag asks for the next synchronisation, which must go through the stored proxy.
    desktop->state().syncRequested = true;
    EXPECT_TRUE(WaitFor(
        [&] { return proxy.Log().find("CONNECT 127.0.0.1:" + servicePort) != std::string::npos; },
        kServiceTimeoutMs))
        << proxy.Log();
}

// A user behind a proxy sets it from the login page's link and signs in through it.
TEST_F(DialogTest, TheSmsManagerPageChecksAndStoresTheAccount) {
    Open(*service);
    SignIn(demo.email, demo.password);
    // The account checks go to the test service instead of the configured address.
    desktop->controller().context().service.smsManagerApiBase = service->smsManagerUrl();
    MessageBoxes::TakeAnswered();
    // Gives the text of the single box with that title as UTF-8, or a marker when there are none
    // or several, so a failed expectation prints what was shown.
    const auto told = [&]() {
        const std::vector<platform::MessageRequest> boxes = BoxesTitled("Účet SMSmanager");
        return boxes.size() == 1 ? ToUtf8(boxes[0].text) : std::string("(no single box)");
    };

    QAction* item = MenuItem(window(), "mnuSMSmanager");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(InDialog(
        [&] { item->trigger(); },
        [&](TfrmUnidlgDorin& d) {
            EXPECT_EQ(d.windowTitle(), U("Účet SMSmanager"));
            EXPECT_TRUE(d.editSMSmanagerLogin->text().isEmpty());
            EXPECT_EQ(d.editSMSmanagerPass->echoMode(), QLineEdit::Password);
            TypeInto(d.editSMSmanagerLogin, QString::fromStdString(demo.smsManagerUsername));
            TypeInto(d.editSMSmanagerPass, QStringLiteral("spatne-heslo"));
            // A wrong password is checked first and must be reported as an invalid name or
            // password.
            d.btnOveritSMSmanager->click();
            EXPECT_TRUE(told().starts_with("Neplatné uživatelské jméno nebo heslo.")) << told();
            TypeInto(d.editSMSmanagerPass, QString::fromStdString(demo.smsManagerPassword));
            d.btnOveritSMSmanager->click();
            EXPECT_TRUE(told().starts_with("Účet SMSmanager je v pořádku.\nKredit: ")) << told();

            // A sender of the wrong form keeps the page open and stores nothing.
            for (const char* sender :
                 {"42077700011", "777000111000", "4207770001x1", "+420777000111"}) {
                // Each failure is labelled with the sender that caused it.
                SCOPED_TRACE(sender);
                TypeInto(d.editSMSmanagerSender, QString::fromLatin1(sender));
                d.btnUlozit->click();
                EXPECT_TRUE(d.isVisible());
                EXPECT_TRUE(told().starts_with("Číslo odesílatele musí být prázdné")) << told();
            }
            // Nothing is stored while a wrong sender keeps the page open: the login is still empty
            // in the file.
            EXPECT_TRUE(StoredSettings(*desktop)->GetText("SMSmanagerLogin").empty());
            TypeInto(d.editSMSmanagerSender, QString::fromStdString(demo.smsManagerSender));
            // Only the demo account's sender is accepted here, and that save closes the dialog.
            d.btnUlozit->click();
            EXPECT_FALSE(d.isVisible());
        }));
    const std::unique_ptr<TNSetup> stored = StoredSettings(*desktop);
    EXPECT_EQ(stored->GetText("SMSmanagerLogin"), demo.smsManagerUsername);
    EXPECT_EQ(stored->GetText("SMSmanagerPass"), demo.smsManagerPassword);
    EXPECT_EQ(stored->GetText("SMSmanagerSender"), demo.smsManagerSender);
    // The password is in the file only in its protected form.
    const std::string file = TempFolder::ReadFile(desktop->objects().dirs.settingsFile());
    ASSERT_FALSE(file.empty());
    // The file's raw bytes must not contain the plain password anywhere.
    EXPECT_EQ(file.find(demo.smsManagerPassword), std::string::npos);

    // Opened again, the page shows what was stored; an empty sender may be saved.
    ASSERT_TRUE(InDialog([&] { item->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             // The page shows the password in plain form again after reading it
                             // back from the file.
                             EXPECT_EQ(d.editSMSmanagerPass->text().toStdString(),
                                       demo.smsManagerPassword);
                             d.editSMSmanagerSender->clear();
                             d.btnUlozit->click();
                             EXPECT_FALSE(d.isVisible());
                         }));
    // Clearing the sender and saving stores it empty, which the earlier checks did not refuse.
    EXPECT_TRUE(StoredSettings(*desktop)->GetText("SMSmanagerSender").empty());
}

TEST_F(DialogTest, TheProxySetOnTheLoginPageCarriesTheSignIn) {
    TempFolder proxyFolder;
    TinyProxy proxy(proxyFolder.path(), "alice", "Proxy-heslo-7");
    ASSERT_TRUE(proxy.ok()) << "tinyproxy did not start";
    Open(*service);
    // The proxy page is opened from the login page's label, before anyone is signed in.
    ASSERT_TRUE(InDialog([&] { window().label9Proxy->clicked(); },
                         [&](TfrmUnidlgDorin& d) {
                             d.checkPouzivatProxy->click();
                             d.checkPouzivatOvereniProxy->click();
                             TypeInto(d.editProxyHost, QStringLiteral("127.0.0.1"));
                             TypeInto(d.editProxyPort, QString::number(proxy.port()));
                             TypeInto(d.editProxyUser, QStringLiteral("alice"));
                             TypeInto(d.editProxyPass, QStringLiteral("Proxy-heslo-7"));
                             // Saving here must make the following sign-in use the proxy.
                             d.btnUlozit->click();
                         }));
    SignIn(demo.email, demo.password);
    const std::string servicePort = service->httpsUrl().substr(service->httpsUrl().rfind(':') + 1);
    // The tunnel to the service's port appears in the proxy's log after SignIn returns, so it is
    // checked without waiting.
    EXPECT_NE(proxy.Log().find("CONNECT 127.0.0.1:" + servicePort), std::string::npos)
        << proxy.Log();
}

TEST_F(DialogTest, TheSignatureStartsEveryNewMessage) {
    Open(*service);
    SignIn(demo.email, demo.password);
    QAction* signature = MenuItem(window(), "mnuNastaveniPodpis");
    ASSERT_NE(signature, nullptr);
    ASSERT_TRUE(InDialog([&] { signature->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_EQ(d.windowTitle(), U("Automatický podpis"));
                             // Inserting the signature is off by default.
                             EXPECT_FALSE(d.check26VkladatPodpis->isChecked());
                             d.check26VkladatPodpis->click();
                             Type(d.memo26TextPodpisu, U("S pozdravem"));
                             // Return adds a line break, which is stored as CR LF in Windows-1250.
                             QTest::keyClick(d.memo26TextPodpisu, Qt::Key_Return);
                             Type(d.memo26TextPodpisu, U("Jana Nováková"));
                             d.btnUlozit->click();
                         }));
    const std::unique_ptr<TNSetup> stored = StoredSettings(*desktop);
    EXPECT_TRUE(stored->GetBool("Podpis_Vkladat"));
    EXPECT_EQ(stored->GetText("Podpis_Text"), ToWin1250("S pozdravem\r\nJana Nováková"));

    // A new message replaces the old text with an empty first line followed by the signature.
    window().memo00Text->setPlainText(QStringLiteral("stary text"));
    window().mnuNovaZprava->trigger();
    EXPECT_EQ(window().memo00Text->toPlainText(), U("\nS pozdravem\nJana Nováková"));

    // Closing without saving stores nothing.
    ASSERT_TRUE(InDialog([&] { signature->trigger(); },
                         [&](TfrmUnidlgDorin& d) {
                             EXPECT_TRUE(d.check26VkladatPodpis->isChecked());
                             // The checkbox is unticked and the dialog closed without Save, so the
                             // stored setting stays on.
                             d.check26VkladatPodpis->click();
                         }));
    EXPECT_TRUE(desktop->objects().setup.GetBool("Podpis_Vkladat"));
}

// The worker holds a requested synchronisation back while a dialog is open; a window request
// that waits for that synchronisation is applied after the dialog instead of freezing it.
TEST_F(DialogTest, AWindowRequestWaitsForTheOpenDialogInsteadOfFreezingIt) {
    Open(*service);
    SignIn(demo.email, demo.password);
    TNGlobalState& state = desktop->state();
    // Any synchronisation or window request from the sign-in must have finished first, so the
    // values set inside the dialog are the only ones pending.
    ASSERT_TRUE(WaitFor([&] { return !state.syncRequested && state.windowRequest == 0; },
                        kServiceTimeoutMs));
    ASSERT_TRUE(InDialog([&] { window().mnuCredit->trigger(); },
                         [&](TfrmUnidlgDorin&) {
                             // Both are set while the credit dialog is open; the request value is
                             // used as given.
                             state.syncRequested = true;
                             state.windowRequest = 2;
                             // qWait keeps the event loop running for 300 ms, so the request timer
                             // fires while the dialog is still open.
                             QTest::qWait(300); // the request timer ticks meanwhile
                             EXPECT_EQ(state.windowRequest, 2) << "left for after the dialog";
                             EXPECT_TRUE(state.syncRequested);
                         }));
    // Once the dialog closes, the synchronisation runs and the window request is applied, clearing
    // both.
    EXPECT_TRUE(WaitFor([&] { return state.windowRequest == 0 && !state.syncRequested; },
                        kServiceTimeoutMs));
}

// The real program started a second time while a dialog is open brings that dialog forward.
TEST_F(DialogTest, ASecondInstanceBringsTheOpenDialogForward) {
    const ScopedTrayHost tray(true);
    Open(*service);
    // This test process takes the single-instance lock itself, with RestoreInstance as the
    // callback, so the second program finds it held.
    platform::SingleInstance first(Application().LockName(), RuntimeFolder());
    ASSERT_TRUE(first.Acquire([this] { window().RestoreInstance(); }));
    ASSERT_TRUE(InDialog([&] { window().label9Proxy->clicked(); },
                         [&](TfrmUnidlgDorin& d) {
                             // Hiding the window to the tray and lowering the dialog makes both
                             // the restore and the raise visible as changes.
                             window().HideToTray();
                             ASSERT_FALSE(window().isVisible());
                             d.lower();
                             QProcess second;
                             StartProgram(second);
                             // The second program is expected to end cleanly after handing over to
                             // the first; the window then shows again and the dialog becomes the
                             // active window.
                             ExpectCleanEnd(second);
                             EXPECT_TRUE(WaitFor([&] { return window().isVisible(); }));
                             EXPECT_TRUE(WaitFor([&] { return d.isActiveWindow(); }));
                         }));
}

} // namespace
