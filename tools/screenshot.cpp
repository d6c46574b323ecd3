// Renders the main window's pages offscreen to PNG files, for comparing the layout and colours
// with the design: screenshot [folder]
#include "addressbook/TNGates.h"
#include "app/SettingsToggles.h"
#include "app/TNApplication.h"
#include "app/TNGlobal.h"
#include "core/TNStringList.h"
#include "core/Win1250.h"
#include "net/TNGlobalState.h"
#include "storage/TNSetupItem.h"
#include "tests/support/InstallationRoots.h"
#include "ui/Desktop.h"
#include "ui/QtWindowPort.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"
#include "ui/unidlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the event loop for ms milliseconds, at most 10 ms per pass, so that pending layout, paint
// and timer events are handled before a grab.
void Settle(int ms = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// grab renders the widget into a pixmap, offscreen too. The path is printed after wrote or FAILED,
// and the result feeds the program's exit code.
bool Save(QWidget& window, const QDir& folder, const char* name) {
    Settle();
    const QString path = folder.filePath(QString::fromLatin1(name));
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
    return saved;
}

// Types like a keyboard would, Czech letters included (QTest's key clicks take ASCII only).
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key_unknown with the character as the event's text: a text widget inserts the text, so
        // non-ASCII letters arrive as if typed.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Copies the items the gates put in their box into plain strings, ready for the port's SetItems.
std::vector<std::string> GateBox() {
    TNGates gates;
    gates.RegisterCatalogue();
    TNStringList box;
    gates.FillBox(box);
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i)
        items.push_back(box[i].str());
    return items;
}

void FillCompose(TfrmMainDorin& window, QtWindowPort& port) {
    // Selects the second gate; the sender-number combo gets one item and is disabled.
    port.SetItems("combo0Brana", GateBox());
    port.SetSelection("combo0Brana", 1);
    port.SetItems("combo0CisloOdesilatele", {ToWin1250("Není podporováno")});
    port.SetSelection("combo0CisloOdesilatele", 0);
    port.SetEnabled("combo0CisloOdesilatele", false);
    const std::vector<std::string> contacts = {
        ToWin1250("Adam Novák"), ToWin1250("Božena Dvořáková"), ToWin1250("Jiří Černý"),
        ToWin1250("Marie Svobodová"), ToWin1250("Zdeněk Říha")};
    port.SetItems("listKontakty", contacts);
    port.SetText("labelKontakty", "Kontakty (5)");
    port.SetText("labelKontaktyStin", "Kontakty (5)");
    port.SetSelection("listKontakty", 2);
    window.NastavKontaktniPolozky(true); // the controller's answer to a selected contact
    port.SetText("combo0Prijemce", "777123456");
    port.SetText("label0RecipientName", ToWin1250("[Jiří Černý]"));
    port.SetChecked("check0Archivovat", true);
    port.SetChecked("check0VymazatText", true);
    Settle(); // entering the page selects the whole text once
    window.memo00Text->setFocus();
    Type(window.memo00Text, QString::fromUtf8("Ahoj Jirko, zítra v 18:00 u kina. Přijď včas!"));
    // The status texts are set by hand, because nothing here counts the typed text.
    port.SetStatusPanel(TNWindowPort::kStatusTextPanel,
                        ToWin1250("Napsáno znaků: 45 | Počet zpráv: 1 | Zbývá v této: 115 | "
                                  "Cena: 3,00 Kč"),
                        "");
    port.SetStatusPanel(TNWindowPort::kCreditPanel, ToWin1250("Kredit: 150,00 Kč"), "");
    port.SetStatusPanel(TNWindowPort::kConnectionTextPanel, "", "");
    // Two colours for the connection indicator, with an empty hint.
    port.SetConnectionIndicator(0x00FF00, 0x008000, "");
}

// A few dozen contacts and archived messages for the list pages, over every archived gate.
void FillLists(GlobalObjects& objects) {
    const char* const names[] = {"Petra Dvořáková", "Tomáš Černý",   "Věra Malá",
                                 "Jiří Kučera",     "Eva Svobodová", "Karel Procházka",
                                 "Lucie Horáková"};
    // 28 contacts cycle over the seven names with a running number. Phones step by 1111 from
    // 603100200, and itemInfo[0] cycles from 0 to 4 as i % 5.
    for (int i = 0; i < 28; ++i) {
        const int index = objects.contacts.Add(
            TNString(ToWin1250(std::string(names[i % 7]) + " " + std::to_string(i + 1))));
        objects.contacts[index].phone().Assign(std::to_string(603100200 + i * 1111).c_str());
        objects.contacts[index].itemInfo[0] = i % 5;
    }
    const char* const texts[] = {"Ahoj, zítra přijdu později.\r\nDíky!",
                                 "Schůzka se přesouvá na čtvrtek v 10:00.",
                                 "Příliš žluťoučký kůň úpěl ďábelské ódy."};
    // 36 messages cycle over the three texts. Every fourth message has no name, and the sent times
    // are one hour apart.
    for (int i = 0; i < 36; ++i) {
        const int index =
            objects.archive.Add(0, TNString(std::to_string(777100200 + i * 37)), false,
                                TNString(ToWin1250(texts[i % 3])),
                                i % 4 == 0 ? TNString() : TNString(ToWin1250(names[i % 7])), i % 6);
        objects.archive[index].sentAt.SetFromUnixTime(1765000000 + 3600 * i);
    }
}

// The compose page with the quick panel at the bottom and the sidebar at the left, and the
// settings menu with the ticks of the default settings.
bool SaveMovedPanelsAndSettingsMenu(Desktop& desktop, const QDir& folder) {
    TfrmMainDorin& window = desktop.window();
    SettingsToggles& toggles = desktop.controller().toggles();
    toggles.ApplyAll(); // the ticks of the stored settings, as after a sign-in
    // The positions are set through the toggles directly, without going through the menu.
    toggles.ChooseQuickPanelPosition(3);
    toggles.ChooseSidebarPosition(4);
    window.SelectPage(QStringLiteral("Message"));
    bool saved = Save(window, folder, "compose-panels-moved.png");
    auto* settings = window.findChild<QMenu*>(QStringLiteral("Nastaven1"));
    // Opens the menu at a point near the window's top left, grabs it, then hides it so that no
    // later shot is covered.
    settings->popup(window.mapToGlobal(QPoint(250, 20)));
    saved &= Save(*settings, folder, "menu-settings.png");
    settings->hide();
    return saved;
}

// Every page of the universal dialog, each over a main window in its working shape.
bool SaveDialogPages(const QDir& folder) {
    // Declared before desktop, so the scratch folder outlives it; the folder is deleted when the
    // function returns.
    QTemporaryDir scratch;
    // A throw-away installation, with the collation table that orders the address book.
    Desktop desktop(InstallationRoots(scratch.path().toStdString()));
    TfrmMainDorin& window = desktop.window();
    window.ShowWorkingShape();
    // The same 853 by 584 as main's compose shots, here without the menu bar's height added.
    window.resize(853, 584);
    window.show();
    GlobalObjects& objects = desktop.objects();
    TNGlobalState& state = desktop.state();
    state.loggedIn = 1;
    state.credit = 15000;
    state.messagePrice = 75;
    state.singleMessageLength = 160;
    // A contact with a phone, an e-mail address and a note, opened by its index in the
    // edit-contact shot.
    const int jan = objects.contacts.Add(TNString(ToWin1250("Jan Novák")));
    objects.contacts[jan].phone().Assign("777123456");
    objects.contacts[jan].itemInfo[0] = TNGates::kServiceGate;
    objects.contacts[jan].email().Assign("jan.novak@example.cz");
    objects.contacts[jan].note.Assign(ToWin1250("Kolega z práce"));
    objects.setup.SetText("Podpis_Text", ToWin1250("S pozdravem\r\nJana Nováková"),
                          TNSetupItem::kText16);
    objects.setup.SetInt("Podpis_Vkladat", 1, TNSetupItem::kBool);
    FillLists(objects);
    UnidlgServices services{desktop.controller(), objects};

    struct Shot {
        const char* page;
        int item;
        const char* file;
        int textLength;
    };
    const Shot shots[] = {
        {"OProgramu", 0, "dialog-about.png", 0},
        {"Proxy", 0, "dialog-proxy.png", 0},
        {"NovyKontakt", -1, "dialog-contact-new.png", 0},
        {"NovyKontakt", jan, "dialog-contact-edit.png", 0},
        {"Podpis", 0, "dialog-signature.png", 0},
        {"SMSmanager", 0, "dialog-smsmanager.png", 0},
        {"Kredit", 0, "dialog-credit.png", 45},
        {"Kredit", 0, "dialog-credit-short.png", 480},
        {"AdresarKontaktu", 0, "dialog-addressbook.png", 0},
        {"Archiv", 0, "dialog-archive.png", 0},
    };
    bool saved = true;
    for (const Shot& shot : shots) {
        // The short-credit shot lowers the credit to 100 against 480 characters, and the credit
        // stays lowered for the shots after it.
        if (shot.textLength == 480)
            state.credit = 100;
        // Resets the compose text for each shot to textLength letters, the only thing the two
        // credit shots differ in besides the credit.
        window.memo00Text->setPlainText(QString(shot.textLength, QLatin1Char('a')));
        // A new dialog for each shot, destroyed at the end of the iteration.
        TfrmUnidlgDorin dialog(window, &services);
        dialog.pageName = QString::fromLatin1(shot.page);
        dialog.item = shot.item;
        // A page that fails to prepare is reported, counted as a failure and skipped.
        if (!dialog.AktivujDialog()) {
            std::printf("FAILED to prepare %s\n", shot.page);
            saved = false;
            continue;
        }
        dialog.show();
        // The proxy page is shown with the proxy switched on and its fields filled in.
        if (dialog.pageName == QLatin1String("Proxy")) {
            dialog.checkPouzivatProxy->click();
            dialog.editProxyHost->setText(QStringLiteral("proxy.example.cz"));
            dialog.editProxyPort->setText(QStringLiteral("3128"));
        }
        saved &= Save(dialog, folder, shot.file);
    }
    saved &= SaveMovedPanelsAndSettingsMenu(desktop, folder);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform only when QT_QPA_PLATFORM is unset, so another platform can be
    // chosen through the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    UseProgramStyle();
    // The first argument names the output folder, the current folder by default, and mkpath
    // creates it with any missing parents.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", folder.path().toLocal8Bit().constData());
        return 1;
    }
    Application().Fill(Deployment{});

    TNGlobalState state;
    TfrmMainDorin window(state);
    // The working pages are built before the port is created over the window.
    window.BuildWorkingPages();
    QtWindowPort port(window);
    bool saved = true;

    window.ShowLoginShape();
    window.show();
    window.edit9Login->setEditText(QStringLiteral("jana.novakova@example.cz"));
    saved &= Save(window, folder, "login.png");

    window.ShowWorkingShape();
    // Adds the menu bar's height to the 853 by 584 size.
    window.resize(853, 584 + window.menuBar()->sizeHint().height());
    window.SelectPage(QStringLiteral("Message"));
    FillCompose(window, port);
    saved &= Save(window, folder, "compose.png");
    // The information bar open and the band after a sent message, with their close buttons.
    window.pInfo->setFixedHeight(29);
    window.labelInfo->setText(Qz("Je k dispozici nová verze programu. Klikněte zde."));
    window.p0Odeslano->show();
    saved &= Save(window, folder, "compose-bands.png");
    window.pInfo->setFixedHeight(0);
    window.p0Odeslano->hide();

    port.ClearProgressLines();
    port.SelectPage("gDesk", "PrubehOdesilani");
    port.SetText("label1Prijemce", ToWin1250("Jiří Černý [+420 777123456]"));
    port.SetText("label1Brana", ToWin1250("Běžná SMS"));
    for (const char* line :
         {"Připojuji se k serveru...", "Odesílám zprávu přes bránu Běžná SMS...",
          "Server zprávu přijal ke zpracování.", "Zpráva byla úspěšně odeslána."})
        port.AddProgressLine(ToWin1250(line));
    saved &= Save(window, folder, "progress.png");
    port.AddProgressLine(ToWin1250("SMS nelze odeslat!"));
    port.SetEnabled("btn1ZrusitOdesilaniSMS", false);
    port.SetVisible("p1Tlacitka", true);
    saved &= Save(window, folder, "progress-failed.png");

    // Starts the timerOdeslano timer, and the 100 ms settle gives it time to act before the grab.
    port.StartTimer("timerOdeslano", 1, 0);
    Settle(100);
    saved &= Save(window, folder, "confirmation.png");
    window.hide();
    // The dialog shots build their own installation and main window.
    saved &= SaveDialogPages(folder);
    // The exit code is 0 only if every file was written.
    return saved ? 0 : 1;
}
