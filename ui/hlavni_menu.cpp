// The main window's menu bar.
#include "ui/hlavni.h"

#include "ui/Text.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <initializer_list>

namespace {

// One entry in a menu list: a name of nullptr makes a separator and the other fields are then
// unused; the empty shortcut text means no key.
struct MenuItem {
    const char* name; // nullptr: a separator
    const char* caption = "";
    const char* shortcut = "";
    bool checkable = false;
};

// The object name goes on the QMenu itself, so the menu can be found by that name.
QMenu* AddMenu(QMenuBar& bar, const char* name, const char* caption) {
    QMenu* menu = bar.addMenu(Qz(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// Builds the entries in list order; each action is created by the menu, named after item.name, and
// given its caption, shortcut and checkable flag.
void AddItems(QMenu& menu, std::initializer_list<MenuItem> items) {
    for (const MenuItem& item : items) {
        if (item.name == nullptr) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(Qz(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        // The shortcut is read in Qt's portable text form such as "Ctrl+Shift+N"; an empty string
        // gives an empty sequence, so the item has no key.
        action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setCheckable(item.checkable);
    }
}

// Unlike AddMenu, the name is put on the submenu's action, the entry that stands for the submenu
// in its parent menu.
QMenu* AddSubmenu(QMenu& parent, const char* name, const char* caption,
                  std::initializer_list<MenuItem> items, bool radio) {
    QMenu* menu = parent.addMenu(Qz(caption));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    AddItems(*menu, items);
    // A QActionGroup is exclusive by default, so checking one item of the submenu unchecks the
    // others; the group is owned by the menu.
    if (radio) {
        auto* group = new QActionGroup(menu);
        for (QAction* action : menu->actions())
            group->addAction(action);
    }
    return menu;
}

// "Šířka okna" → "870 pixelů včetně stínu": the shadow is not part of the window.
constexpr int kMenuWindowWidth = 846;

} // namespace

// Builds the seven menus in bar order, then looks up by object name the actions kept in members,
// makes the two send actions outside the menus and connects the window's commands; the lookups
// need the menus built first.
void TfrmMainDorin::BuildMenu() {
    // menuBar creates the window's bar on the first call and returns the same bar afterwards.
    MainMenu2 = menuBar();
    MainMenu2->setObjectName(QStringLiteral("MainMenu2"));
    QMenu* file = AddMenu(*MainMenu2, "mnuFile", "Soubor");
    // In the file menu only mnuPortable is checkable, and a separator sets Konec apart.
    AddItems(*file, {{"mnuNovaZprava", "Nová SMS", "Ctrl+N"},
                     {"mnuImport", "Import a hromadné odeslání..."},
                     {"mnuPortable", "Režim portable...", "", true},
                     {nullptr},
                     {"mnuKonec", "Konec"}});
    mnuEdit = AddMenu(*MainMenu2, "mnuEdit", "Úpravy"); // filled once the controls exist
    QMenu* view = AddMenu(*MainMenu2, "mnuView", "Zobrazit");
    // Two radio submenus of three checkable items each, so the fast panel and the contacts panel
    // each have at most one position checked at a time.
    AddSubmenu(*view, "mnuViewFast", "Panel možností",
               {{"mnuViewFastHide", "Skrýt", "", true},
                {"mnuViewFastTop", "Nahoře", "", true},
                {"mnuViewFastBottom", "Dole", "", true}},
               true);
    AddSubmenu(*view, "mnuViewContacts", "Panel kontaktů",
               {{"mnuViewSidebarHide", "Skrýt", "", true},
                {"mnuViewSidebarLeft", "Vlevo", "", true},
                {"mnuViewSidebarRight", "Vpravo", "", true}},
               true);
    // Two independent checkable items after the submenus.
    AddItems(*view, {{"mnuViewContactsOptions", "Možnosti kontaktů", "", true},
                     {"mnuShowStatusBar", "Stavový řádek", "", true}});
    QMenu* mail = AddMenu(*MainMenu2, "mnuMail", "SMS");
    // The three after-sending options are checkable and carry keypad shortcuts, "Ctrl+Num+1" being
    // Ctrl with keypad 1.
    AddItems(*mail,
             {{"mnuSend", "Odeslat!", "F2"},
              {"mnuCredit", "Kredit..."},
              {nullptr},
              {"mnuDeleteText", "Vymazat text", "Shift+Del"},
              {nullptr},
              {"mnuArchive", "Archív odeslaných zpráv...", "F8"},
              {nullptr},
              {"mnuAfterSentArchive", "Po odeslání uložit do archívu odeslaných zpráv",
               "Ctrl+Num+1", true},
              {"mnuAfterSentDeleteText", "Po odeslání vymazat text zprávy", "Ctrl+Num+2", true},
              {"mnuAfterSentDeleteRecipient", "Po odeslání vyčistit pole příjemce", "Ctrl+Num+3",
               true}});
    QMenu* contacts = AddMenu(*MainMenu2, "Kontakty2", "Kontakty");
    AddItems(*contacts, {{"mnuAdresarKontaktu", "Adresář kontaktů...", "F5"},
                         {nullptr},
                         {"mnuPridatNovyKontakt", "Přidat nový kontakt...", "Ctrl+Shift+N"},
                         {"mnuUpravitKontakt", "Upravit kontakt / Zobrazit detail..."},
                         {"mnuVymazatKontakt", "Vymazat kontakt"},
                         {nullptr},
                         {"mnuUpravitAktualnihoPrijemce",
                          "Upravit / Zobrazit detail aktuálního příjemce..."}});
    QMenu* settings = AddMenu(*MainMenu2, "Nastaven1", "Nastavení");
    settings->setToolTipsVisible(true); // the hint of a disabled item says why
    // The list ends with a separator, which sets the width submenu apart.
    AddItems(*settings,
             {{"mnuLogin", "Odhlásit / Přihlásit uživatele...", "F9"},
              {nullptr},
              {"mnuProxyServer", "Proxy server..."},
              {"mnuSMSmanager", "Účet SMSmanager..."},
              {"mnuNastaveniPodpis", "Automatický podpis..."},
              {nullptr},
              // The session's autostart starts it when the user signs in to the desktop.
              {"mnuAutorun", "Spouštět automaticky po přihlášení do systému", "", true},
              {"mnuDontExit", "Neukončovat program", "", true},
              {"mnuShowTrayIcon", "Zobrazit ikonu v oznamovací obasti hlavního panelu", "", true},
              {"mnuPovolitZvuk", "Povolit zvuk", "", true},
              {nullptr},
              {"mnuAutomatickeNastaveniOperatoraPodlePredvolby",
               "Povolit automatické nastavení operátora podle předvolby", "", true},
              {"mnuPovolitAutomatickyRestart",
               "Povolit automatický restart programu v případě selhání", "", true},
              {"mnuPovolitAutomatickouAktualizaci", "Povolit automatickou aktualizaci", "", true},
              {"mnuPriVypadkuOdeslatPlacenouSMS",
               "V případě výpadku bezplatné brány poslat placenou SMS", "", true},
              {nullptr},
              {"mnuZavritHorniReklamniPruh", "Zavřít horní reklamní pruh", "", true},
              {"mnuZakazatDialogovouReklamu", "Zakázat Dialogová reklamní sdělení", "", true},
              {"mnuZakazatInfoPanelAds", "Zakázat reklamní sdělení v Informačním pruhu", "", true},
              {nullptr}});
    // Not a radio group: its only item is a command, connected at the end of this method.
    AddSubmenu(*settings, "mnuWindowWidth", "Šířka okna",
               {{"mnuWindowWidth870shadow", "870 pixelů včetně stínu"}}, false);
    QMenu* help = AddMenu(*MainMenu2, "Npovda1", "Nápověda");
    AddItems(*help, {{"mnuOProgramu", "O programu...", "Shift+F1"},
                     {nullptr},
                     {"mnuDoporucitProgram", "Doporučit program známému..."},
                     {"mnuHomepage", "Domovská www stránka programu...", "Ctrl+H"},
                     {"mnuSupport", "Technická podpora a řešení problémů..."}});

    // findChild searches all of the window's descendants, so each name must be unique; a name not
    // found gives nullptr.
    auto action = [this](const char* name) {
        return findChild<QAction*>(QString::fromLatin1(name));
    };
    // Only these actions are kept in members; the rest stay reachable by object name.
    mnuNovaZprava = action("mnuNovaZprava");
    mnuImport = action("mnuImport");
    mnuPortable = action("mnuPortable");
    mnuKonec = action("mnuKonec");
    mnuSend = action("mnuSend");
    mnuCredit = action("mnuCredit");
    mnuDeleteText = action("mnuDeleteText");
    mnuArchive = action("mnuArchive");
    mnuAfterSentArchive = action("mnuAfterSentArchive");
    mnuAfterSentDeleteText = action("mnuAfterSentDeleteText");
    mnuAfterSentDeleteRecipient = action("mnuAfterSentDeleteRecipient");
    mnuAdresarKontaktu = action("mnuAdresarKontaktu");
    mnuPridatNovyKontakt = action("mnuPridatNovyKontakt");
    mnuUpravitKontakt = action("mnuUpravitKontakt");
    mnuVymazatKontakt = action("mnuVymazatKontakt");
    mnuUpravitAktualnihoPrijemce = action("mnuUpravitAktualnihoPrijemce");
    mnuLogin = action("mnuLogin");
    mnuShowTrayIcon = action("mnuShowTrayIcon");

    // The two extra send shortcuts live on the window rather than in a menu: hidden menu items
    // would not take their keys. They are removed in the sign-in shape, like the menu.
    mnuSend2 = new QAction(QStringLiteral("Odeslat 2"), this);
    mnuSend2->setObjectName(QStringLiteral("mnuSend2"));
    // Ctrl+Enter with either Enter key: the main one and the numeric keypad's.
    mnuSend2->setShortcuts(
        {QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)),
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter))});
    // Alt+D, a third way to send, is also kept off the menus.
    mnuSend3 = new QAction(QStringLiteral("Odeslat 3"), this);
    mnuSend3->setObjectName(QStringLiteral("mnuSend3"));
    mnuSend3->setShortcut(QKeySequence(QStringLiteral("Alt+D")));
    connect(mnuImport, &QAction::triggered, this, &TfrmMainDorin::ImportNumbers);
    connect(mnuPortable, &QAction::triggered, this, &TfrmMainDorin::SwitchPortableMode);
    connect(mnuKonec, &QAction::triggered, this, &TfrmMainDorin::ExitProgram);
    // toggled rather than triggered, so the tray setting follows every change of the check,
    // including one made by setChecked.
    connect(mnuShowTrayIcon, &QAction::toggled, this, &TfrmMainDorin::ApplyTrayVisibility);
    // The width item sets the window to kMenuWindowWidth, 846 pixels.
    connect(action("mnuWindowWidth870shadow"), &QAction::triggered, this,
            [this] { SetWindowWidth(kMenuWindowWidth); });
}
