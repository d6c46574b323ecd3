/*
 * Builds and runs the program's main window: a menu, a desk and a status bar, where the desk holds
 * a navigation column, an info bar and a stack of named pages. Only the frame and the sign-in page
 * are made in the constructor. The first paint queues BuildWorkingPages, which adds the quick
 * panel, the compose, progress and confirmation pages and the text menu. Every method that needs
 * those widgets calls BuildWorkingPages first, and that call does nothing once the pages exist.
 * Each page switch runs OnPageChanged, which sets visibility, focus, enabled state and the title
 * for that page. Timers poll the shared state for window requests, count down the confirmation
 * page and select the message text after a page switch.
 */
#include "ui/hlavni.h"

#include "app/SettingsToggles.h"
#include "app/TNApplication.h"
#include "net/TNGlobalState.h"
#include "platform/Messages.h"
#include "storage/TNSetup.h"
#include "ui/Desktop.h"
#include "ui/StatusBarView.h"
#include "ui/Text.h"
#include "ui/TextEditing.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Background of the window and of the panels that frame the desk; the desk and the quick panel use
// the darker kDeskColour.
constexpr unsigned kWindowColour = 0xFBFBFB;
constexpr unsigned kDeskColour = 0xEFEBD7;
// Height of each row of the progress list, set on every row that AddProgressLine adds.
constexpr int kProgressRowHeight = 18;

// The program's icon in every size it ships (the same pictures as the desktop's icon theme): the
// window, the tray and the dialogs share it.
QIcon ProgramIcon() {
    // Each size's file is read only when that size is first drawn, so listing eight sizes costs
    // nothing until they are used.
    return SizedFilesIcon(QStringLiteral(":/icons/%1.png"), {16, 22, 24, 32, 48, 64, 128, 256});
}

} // namespace

// A plain-text message box that trims text pasted or typed beyond a length limit.
MessageTextEdit::MessageTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // A message holds no tab character: Tab moves on to the next control, so that the keyboard
    // can leave the box.
    setTabChangesFocus(true);
    // contentsChange reports the position, the characters removed and the characters added; only
    // insertions can push the text over the limit, so the removed count is ignored.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { KeepWithinLimit(position, added); });
}

// Only stores the limit: text already in the box is not trimmed until the next insertion checks
// it.
void MessageTextEdit::setMaxLength(int length) {
    maxLength_ = length;
}

// A longer text is cut at the end of what was just put in, as the old rich edit refused the
// keys and pastes beyond its limit; a text set by the program may stand over a lowered limit.
void MessageTextEdit::KeepWithinLimit(int position, int added) {
    // Removals and a missing limit (zero or less) need no check; the removal made below also
    // raises contentsChange with nothing added, so it returns here and does not recurse.
    if (added <= 0 || maxLength_ <= 0)
        return;
    // Example: with a limit of 10, typing "abcd" into 8 characters gives 12, so the excess is 2.
    const int excess = CzLength(toPlainText()) - maxLength_;
    if (excess <= 0)
        return;
    // characterCount includes the document's closing paragraph separator, so the last real
    // position is one less; an insertion reported past it is clamped.
    const int end = qMin(position + added, document()->characterCount() - 1);
    if (end <= position)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Only the text just inserted is trimmed, from its end; text that was there before is never
    // cut here.
    const QString inserted = cursor.selectedText();
    qsizetype keep = inserted.size();
    int cut = 0;
    // For "abcd" and an excess of 2: keep goes 4→3→2 and cut reaches 2, leaving "ab". A removed
    // paragraph break counts as two toward the excess. If the excess is larger than the insertion,
    // keep reaches 0 and the whole insertion is removed.
    while (keep > 0 && cut < excess) {
        --keep;
        cut += inserted[keep] == QChar::ParagraphSeparator ? 2 : 1;
    }
    cursor.setPosition(position + static_cast<int>(keep));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Joining the previous edit block makes the insertion and its trimming one undo step, so undo
    // never brings back the cut part on its own.
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

// Creates the frame (menu, desk, status bar), the sign-in page and empty named pages; everything
// else waits for BuildWorkingPages.
TfrmMainDorin::TfrmMainDorin(TNGlobalState& state, QWidget* parent)
    : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("frmMainDorin"));
    setWindowIcon(ProgramIcon());
    setFont(UiFont("Arial", 8));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Rgb(kWindowColour));
    setPalette(palette);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pClient"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    BuildMenu();
    BuildDesk(central);
    // Added after the desk, so the status bar sits at the bottom of the central column.
    statusView = new StatusBarView(central);
    layout->addWidget(statusView);
    connect(statusView, &StatusBarView::panelClicked, this, &TfrmMainDorin::statusPanelClicked);

    BuildLoginPage();
    // Each page starts empty, with a column layout; the build methods later fill it through
    // PageColumn.
    for (const char* page :
         {"Home", "Message", "Mail", "Contacts", "PrubehOdesilani", "ZpravaOdeslana", "Pomocne"})
        AddPage(page);
    BuildTray();
    ApplyTrayHost();
    BuildTimers();

    // Connected only after every page has been added, so adding pages triggers no page switch; the
    // explicit OnPageChanged at the end sets up the page shown at start.
    connect(gDesk, &QStackedWidget::currentChanged, this, &TfrmMainDorin::OnPageChanged);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfrmMainDorin::OnFocusWindowChanged);
    // Orders only the widgets that exist now; BuildWorkingPages orders the chain again once the
    // working pages are added.
    OrderFocusChain();
    resize(853, 584);
    OnPageChanged();
}

TfrmMainDorin::~TfrmMainDorin() = default;

// Builds the pages that the sign-in page does not show. It runs only once; the flag is set before
// anything is built, so a nested call made while building returns at once.
void TfrmMainDorin::BuildWorkingPages() {
    AssertWindowThread(*this);
    if (workingPagesBuilt_)
        return;
    workingPagesBuilt_ = true;
    BuildQuickPanel(centralWidget());
    // Needs pFast, made just above, and puts it where the stored position asks.
    PlaceQuickPanel(quickPanelPosition_);
    BuildComposePage();
    BuildProgressPage();
    BuildConfirmationPage();
    // "Vymazat text" takes Shift+Del before the text boxes, which would cut with it.
    popupText =
        TextEditing::Install(*this, *mnuEdit, TextEditing::MainWindowNames(), {mnuDeleteText});
    OrderFocusChain();
    // Emitted only on that one run, after the focus chain already includes the new widgets.
    emit workingPagesReady();
}

// Sets the Tab order: the quick panel (first, or last when it sits at the bottom), then the
// navigation column and the info bar, the rest of the desk, and the status panels that accept Tab.
void TfrmMainDorin::OrderFocusChain() {
    // Widgets join the chain as they are made: the frame first, the pages later. The controls
    // Tab reaches are chained anew in reading order, each group keeping its own order.
    const auto chainUnder = [this](const QWidget* root, const QList<QWidget*>& skip) {
        // Walks the window's whole focus chain from this window back round to itself. It keeps the
        // widgets under root that take Tab focus and have no focus proxy. A null root, such as
        // pFast0 before the working pages exist, gives an empty list.
        QList<QWidget*> found;
        for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
            if (root != nullptr && root->isAncestorOf(w) && !skip.contains(w) &&
                (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr)
                found << w;
        return found;
    };
    const QList<QWidget*> quick = chainUnder(pFast0, {});
    const QList<QWidget*> frame = chainUnder(pMenu, {}) + QList<QWidget*>{labelInfo, btnInfoZavrit};
    const bool quickAtBottom = quickPanelPosition_ == SettingsToggles::kQuickPanelBottom;
    QList<QWidget*> order = quickAtBottom ? QList<QWidget*>() : quick;
    // The navigation column and the info bar lie inside pDesk too, so passing frame as skip keeps
    // them from being listed twice.
    order += frame + chainUnder(pDesk, frame);
    if (quickAtBottom)
        order += quick;
    // Status panels are taken from kStatusText down to kConnection; a panel that refuses Tab focus
    // is left out.
    for (int panel = StatusBarView::kStatusText; panel >= StatusBarView::kConnection; --panel)
        if (statusView->panel(panel)->focusPolicy() & Qt::TabFocus)
            order << statusView->panel(panel);
    // Chaining neighbours pairwise puts each widget of order right after the one before it.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The sign-in page is painted first; the pages it does not show are built right after that
// first paint, while the user reads it.
bool TfrmMainDorin::event(QEvent* event) {
    // The queued call runs after the current event has been handled, so this first paint completes
    // before the build starts. workingPagesQueued_ stops later paints from queueing the build
    // again before it has run.
    if (event->type() == QEvent::Paint && !workingPagesBuilt_ && !workingPagesQueued_) {
        workingPagesQueued_ = true;
        QMetaObject::invokeMethod(this, &TfrmMainDorin::BuildWorkingPages, Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void TfrmMainDorin::BuildQuickPanel(QWidget* central) {
    // 44 pixels high: a 5-pixel top strip, and pFast0 with the buttons in the remaining height.
    pFast = new ColourPanel("pFast", kDeskColour, central);
    pFast->setFixedHeight(44);
    auto* layout = new QVBoxLayout(pFast);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pFastTop = new ColourPanel("pFastTop", 0xFFDD71, pFast);
    pFastTop->setFixedHeight(5);
    auto* strip = new QVBoxLayout(pFastTop);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    // The stretch pushes the 2-pixel and the 1-pixel lines to the bottom of the 5-pixel strip,
    // leaving its first 2 pixels in the strip's own colour.
    strip->addStretch();
    pFastTop0 = new ColourPanel("pFastTop0", 0xFFC300, pFastTop);
    pFastTop0->setFixedHeight(2);
    pFastTop1 = new ColourPanel("pFastTop1", 0xFFFFFF, pFastTop);
    pFastTop1->setFixedHeight(1);
    strip->addWidget(pFastTop0);
    strip->addWidget(pFastTop1);
    layout->addWidget(pFastTop);
    pFast0 = new ColourPanel("pFast0", kWindowColour, pFast);
    layout->addWidget(pFast0);

    auto* buttons = new QHBoxLayout(pFast0);
    buttons->setContentsMargins(4, 3, 4, 3);
    buttons->setSpacing(2);
    struct Quick {
        QToolButton** button;
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap icon;
        bool bold;
    };
    // Each entry stores its new button through a pointer to a member, so one loop fills all six
    // members.
    const Quick quick[] = {
        {&btnNovaZprava, "btnNovaZprava", "Nová SMS", "Nová SMS", QStyle::SP_FileIcon, false},
        {&btnVymazatText, "btnVymazatText", "Vymazat text", "Vymazat text",
         QStyle::SP_DialogResetButton, false},
        {&btnOdeslat, "btnOdeslat", "Odeslat SMS", "Odeslat SMS", QStyle::SP_ArrowRight, true},
        {&btnFastDoporucit, "btnFastDoporucit", "Doporučit",
         "Doporučit program Kalvera SMS Virnel známému", QStyle::SP_DialogYesButton, true},
        {&btnArchiv, "btnArchiv", "Archív odeslaných SMS", "Archív odeslaných SMS",
         QStyle::SP_DirOpenIcon, false},
        {&btnAdresarKontaktu2, "btnAdresarKontaktu2", "Adresář kontaktů", "Adresář kontaktů",
         QStyle::SP_FileDialogContentsView, false},
    };
    for (const Quick& q : quick) {
        QToolButton* button =
            NewToolButton(q.name, Qz(q.hint), style()->standardIcon(q.icon), pFast0);
        button->setText(Qz(q.caption));
        button->setAccessibleName(QString()); // read as it shows: by its caption
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFont(UiFont("Arial", 8, q.bold));
        buttons->addWidget(button);
        *q.button = button;
    }
    // Keeps the buttons packed to the left.
    buttons->addStretch();
    // Appended after the status bar; PlaceQuickPanel, called right after this in
    // BuildWorkingPages, decides where it finally sits.
    central->layout()->addWidget(pFast);
}

void TfrmMainDorin::BuildDesk(QWidget* central) {
    pDesk = new ColourPanel("pDesk", kWindowColour, central);
    auto* row = new QHBoxLayout(pDesk);
    // A row of the 32-pixel navigation column, a 4-pixel separator and the desk, which takes the
    // remaining width.
    row->setContentsMargins(kDeskBorder, kDeskBorder, kDeskBorder, kDeskBorder);
    row->setSpacing(0);

    pMenu = new ColourPanel("pMenu", kWindowColour, pDesk);
    pMenu->setFixedWidth(32);
    auto* column = new QVBoxLayout(pMenu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    struct Nav {
        QToolButton** button;
        const char* name;
        const char* hint;
        QStyle::StandardPixmap icon;
        // Selects a page of the desk, and is lit while that page shows; the others open a dialog.
        bool selectsPage;
    };
    const Nav nav[] = {
        {&btnHome, "btnHome", "", QStyle::SP_DirHomeIcon, true},
        {&btnMessage, "btnMessage", "Psát zprávu", QStyle::SP_FileDialogDetailedView, true},
        {&btnMail, "btnMail", "Archív odeslaných SMS", QStyle::SP_DirOpenIcon, false},
        {&btnContacts, "btnContacts", "Adresář kontaktů", QStyle::SP_FileDialogContentsView, false},
    };
    for (const Nav& n : nav) {
        QToolButton* button =
            NewToolButton(n.name, Qz(n.hint), style()->standardIcon(n.icon), pMenu);
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(32, 33);
        // Only buttons that select a page are checkable, so only they can stay lit.
        button->setCheckable(n.selectsPage);
        column->addWidget(button);
        *n.button = button;
    }
    column->addStretch();
    // The home button is built so its member exists, but it is neither shown nor usable.
    btnHome->hide();
    btnHome->setEnabled(false);
    btnMessage->setChecked(true);
    connect(btnMessage, &QToolButton::clicked, this, [this] {
        // Clicking a checked checkable button unchecks it, so the button is checked again to stay
        // lit while its page shows.
        btnMessage->setChecked(true);
        SelectPage(QStringLiteral("Message"));
    });
    row->addWidget(pMenu);

    pMenuRightSep = new ColourPanel("pMenuRightSep", kWindowColour, pDesk);
    pMenuRightSep->setFixedWidth(4);
    row->addWidget(pMenuRightSep);

    pDesk0 = new ColourPanel("pDesk0", kDeskColour, pDesk);
    auto* desk0 = new QVBoxLayout(pDesk0);
    desk0->setContentsMargins(0, 0, 0, 0);
    pDesk1 = new ColourPanel("pDesk1", kDeskColour, pDesk0);
    desk0->addWidget(pDesk1);
    auto* desk1 = new QVBoxLayout(pDesk1);
    desk1->setContentsMargins(0, 0, 0, 0);
    desk1->setSpacing(0);
    // The info bar sits above the page stack, inside the same column.
    BuildInfoBar(pDesk1);
    gDesk = new QStackedWidget(pDesk1);
    gDesk->setObjectName(QStringLiteral("gDesk"));
    desk1->addWidget(gDesk);
    row->addWidget(pDesk0, 1);
    central->layout()->addWidget(pDesk);
    // Gives the desk all extra height, so the status bar keeps its own height.
    static_cast<QVBoxLayout*>(central->layout())->setStretchFactor(pDesk, 1);
}

QVBoxLayout* TfrmMainDorin::AddPage(const char* name) {
    // The object name is the key that SelectPage, ActivePage and PageColumn use to find the page.
    auto* page = new QWidget(gDesk);
    page->setObjectName(QString::fromLatin1(name));
    gDesk->addWidget(page);
    return NewColumn(page);
}

QVBoxLayout* TfrmMainDorin::PageColumn(const char* name) const {
    // Looks only at the stack's direct children by name and returns the column that AddPage made.
    const auto* page =
        gDesk->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    return static_cast<QVBoxLayout*>(page->layout());
}

void TfrmMainDorin::BuildTray() {
    trayIcon = new QSystemTrayIcon(windowIcon(), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    popupTray = new QMenu(this);
    popupTray->setObjectName(QStringLiteral("popupTray"));
    pmnuCorrectWindowPosition = popupTray->addAction(Qz("Upravit pozici okna"));
    pmnuCorrectWindowPosition->setObjectName(QStringLiteral("pmnuCorrectWindowPosition"));
    pmnuClose = popupTray->addAction(Qz("Ukončit SMS Virnel"));
    pmnuClose->setObjectName(QStringLiteral("pmnuClose"));
    trayIcon->setContextMenu(popupTray);
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click on the tray icon brings the window back; other activations
                // are left to the context menu.
                if (reason == QSystemTrayIcon::Trigger)
                    ShowApplication();
            });
    connect(pmnuCorrectWindowPosition, &QAction::triggered, this, [this] {
        CentreInWorkArea();
        ShowApplication();
    });
    connect(pmnuClose, &QAction::triggered, this, &TfrmMainDorin::ExitProgram);
}

void TfrmMainDorin::BuildTimers() {
    struct TimerSetting {
        QTimer** timer;
        const char* name;
        int interval;
    };
    // Intervals are in milliseconds; every timer starts with tag 0, and only timerUpdateUI is
    // started here.
    const TimerSetting settings[] = {
        {&timerStart, "timerStart", 5},         {&timerAnimace, "timerAnimace", 30},
        {&timerHodiny, "timerHodiny", 1000},    {&timerOdeslano, "timerOdeslano", 1000},
        {&timerReklama, "timerReklama", 7000},  {&timerMainFromOnline, "timerMainFromOnline", 1},
        {&timerAutoLogin, "timerAutoLogin", 1}, {&timerInfoPruh, "timerInfoPruh", 50},
        {&timerMaximize, "timerMaximize", 100}, {&timerFocus, "timerFocus", 1},
        {&timerUpdateUI, "timerUpdateUI", 100},
    };
    for (const TimerSetting& setting : settings) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromLatin1(setting.name));
        timer->setInterval(setting.interval);
        SetTag(timer, 0);
        *setting.timer = timer;
    }
    connect(timerOdeslano, &QTimer::timeout, this, &TfrmMainDorin::OnSentCountdownTick);
    connect(timerFocus, &QTimer::timeout, this, &TfrmMainDorin::OnFocusTick);
    connect(timerUpdateUI, &QTimer::timeout, this, &TfrmMainDorin::OnUpdateUiTick);
    connect(timerInfoPruh, &QTimer::timeout, this, &TfrmMainDorin::OnInfoTick);
    connect(timerAnimace, &QTimer::timeout, this, &TfrmMainDorin::OnAnimationTick);
    connect(timerMaximize, &QTimer::timeout, this, [this] {
        // Stops itself, so each start gives a single run. Tag 0 marks the first run, so a stored
        // maximised state is restored only once; every later run finds tag 1.
        timerMaximize->stop();
        const bool stored = setup_ != nullptr && setup_->GetBool(GeometryKey("Maximalizovano"));
        if (Tag(timerMaximize) == 0 && stored)
            showMaximized();
        SetTag(timerMaximize, 1);
    });
    timerStart->setSingleShot(true);
    timerUpdateUI->start();
}

void TfrmMainDorin::SelectPage(const QString& page) {
    AssertWindowThread(*this);
    // Every page other than the sign-in page is filled by BuildWorkingPages, so it must be built
    // before switching. A name with no matching page leaves the current page as it is.
    if (page != QLatin1String("Login"))
        BuildWorkingPages();
    if (QWidget* widget = gDesk->findChild<QWidget*>(page, Qt::FindDirectChildrenOnly))
        gDesk->setCurrentWidget(widget);
}

QString TfrmMainDorin::ActivePage() const {
    QWidget* page = gDesk->currentWidget();
    return page != nullptr ? page->objectName() : QString();
}

void TfrmMainDorin::OnPageChanged() {
    // A page with no branch below gets an empty title, giving a caption of " | " and the product
    // line.
    const QString page = ActivePage();
    const char* title = "";
    if (page == QLatin1String("Login")) {
        title = "Přihlášení uživatele";
        // The sign-in page hides the menu bar, the navigation column and the quick panel, and
        // clears the status text and its hint.
        MainMenu2->hide();
        pMenu->hide();
        HideQuickPanel();
        statusView->panel(StatusBarView::kStatusText)->SetText(QString());
        statusView->panel(StatusBarView::kStatusText)->SetHint(QString());
        // The keyboard starts in the form, not in the status bar after it.
        edit9Login->setFocus();
    }
    if (page == QLatin1String("Message")) {
        title = "Psát zprávu";
        MainMenu2->show();
        pMenu->show();
        ShowQuickPanel();
    }
    if (page == QLatin1String("PrubehOdesilani")) {
        // While a message is sent or confirmed, the controls that start new work are disabled and
        // the focus goes to the page's own button.
        DisableKomponentOkna(true);
        LayoutProgressPage();
        p1Tlacitka->hide();
        btn1ZrusitOdesilaniSMS->setEnabled(true);
        btn1ZrusitOdesilaniSMS->setFocus();
        title = "Odesílám zprávu";
    }
    if (page == QLatin1String("ZpravaOdeslana")) {
        DisableKomponentOkna(true);
        btn2OK->setFocus();
        title = "Zpráva odeslána";
    }
    // Runs after the branches above, so the message page always ends with the controls enabled
    // again. Tag 1 asks OnFocusTick to select the text one millisecond later, after this page
    // switch has been handled.
    if (page == QLatin1String("Message")) {
        DisableKomponentOkna(false);
        focusAllowed_ = true;
        NastavFocus();
        SetTag(timerFocus, 1);
        timerFocus->start(1);
    }
    const QString caption = Qz(title) + QStringLiteral(" | ") + FromCz(Application().productLine);
    setWindowTitle(caption);
    QCoreApplication::setApplicationName(caption);
}

void TfrmMainDorin::DisableKomponentOkna(bool disable) {
    AssertWindowThread(*this);
    // The quick panel, the contact list and the menu actions exist only after the working pages
    // are built.
    BuildWorkingPages();
    for (QWidget* widget :
         {static_cast<QWidget*>(pFast), static_cast<QWidget*>(listKontakty), pMoznosti0})
        widget->setEnabled(!disable);
    for (QAction* action : {mnuNovaZprava, mnuSend, mnuSend2, mnuSend3, mnuDeleteText, mnuArchive,
                            mnuAfterSentArchive, mnuAfterSentDeleteText,
                            mnuAfterSentDeleteRecipient, mnuAdresarKontaktu, mnuLogin})
        action->setEnabled(!disable);
}

void TfrmMainDorin::NastavFocus() {
    AssertWindowThread(*this);
    // The focus goes to the message box only while the window shows, focus is allowed and the
    // message page is active.
    if (isVisible() && focusAllowed_ && ActivePage() == QLatin1String("Message"))
        memo00Text->setFocus();
}

void TfrmMainDorin::NastavKontaktniPolozky(bool enable) {
    AssertWindowThread(*this);
    // The contact actions and buttons are made with the working pages, so those pages are built
    // first.
    BuildWorkingPages();
    for (QAction* action : {mnuUpravitKontakt, mnuVymazatKontakt, pmnuNastavitJakoPrijemce,
                            pmnuUpravitKontakt, pmnuVymazatKontakt})
        action->setEnabled(enable);
    for (QPushButton* button : {btnUpravitKontakt, btnVymazatKontakt})
        button->setEnabled(enable); // the style greys the text of a disabled button
}

void TfrmMainDorin::OnFocusTick() {
    // Runs once per start; a tag other than 1 means no focus request is pending.
    timerFocus->stop();
    if (Tag(timerFocus) != 1)
        return;
    QTextCursor cursor = memo00Text->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    memo00Text->setTextCursor(cursor);
    if (isVisible())
        memo00Text->setFocus();
    // Applies the current limit from the shared state before the user types.
    memo00Text->setMaxLength(state_.maxTextLength.load());
    SetTag(timerFocus, 0);
}

void TfrmMainDorin::OnSentCountdownTick() {
    // A tick at an interval of 1 ms is the first one: it switches to whole seconds, sets the count
    // to 2 and shows the confirmation page.
    if (timerOdeslano->interval() == 1) {
        timerOdeslano->setInterval(1000);
        SetTag(timerOdeslano, 2);
        SelectPage(QStringLiteral("ZpravaOdeslana"));
    }
    // Trace from 2: the first tick shows "OK (1)", a second later "OK (0)", and the tick after
    // that finds 0, stops the timer and returns to the message page.
    int count = Tag(timerOdeslano);
    if (count <= 0) {
        timerOdeslano->stop();
        SelectPage(QStringLiteral("Message"));
        return;
    }
    --count;
    SetTag(timerOdeslano, count);
    btn2OK->setText(QStringLiteral("OK (%1)").arg(count));
}

void TfrmMainDorin::OnUpdateUiTick() {
    // A set handler takes the place of the polling below on every tick.
    if (requestHandler_) {
        requestHandler_();
        return;
    }
    // A request waits for a synchronisation in progress until a later tick; the window does not
    // wait with it.
    const int command = state_.windowRequest.load();
    // The request stays in the shared state until a tick where no synchronisation is requested.
    // Command 3 also closes the window after the signal has been handled. windowBusy is true only
    // while the request is handled, and every tick clears it.
    if (command != 0 && !state_.syncRequested.load()) {
        state_.windowBusy = true;
        emit windowRequest(command);
        if (command == 3)
            close();
        state_.windowRequest = 0;
    }
    state_.windowBusy = false;
}

void TfrmMainDorin::SetBusyCursor(bool busy) {
    AssertWindowThread(*this);
    // Override cursors stack: each busy call pushes one, and each non-busy call removes one only
    // if any is left, so two busy calls need two non-busy calls.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
}

// The recipient's drop-down list takes the focus while it is open; that is not leaving the box.
bool TfrmMainDorin::RecipientListOpening(Qt::FocusReason reason) const {
    // Walks up from the widget that now holds the focus; any widget under the recipient box counts
    // as part of that box.
    if (reason == Qt::PopupFocusReason)
        return true;
    // The list lives in a window of its own, still a child of the box.
    for (const QWidget* next = QApplication::focusWidget(); next != nullptr;
         next = next->parentWidget())
        if (next == combo0Prijemce)
            return true;
    return false;
}

void TfrmMainDorin::AddProgressLine(const QString& line) {
    AssertWindowThread(*this);
    BuildWorkingPages();
    // The new row is selected and scrolled into view, so the latest line is always visible.
    auto* item = new QListWidgetItem(line, list1Stav);
    // Rows of 18 pixels; the list takes every row's height from the first.
    item->setSizeHint(QSize(0, kProgressRowHeight));
    list1Stav->setCurrentRow(list1Stav->count() - 1);
    list1Stav->scrollToBottom();
}

bool TfrmMainDorin::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the box handles the key, so each key press is checked against the
    // limit current in the shared state.
    if (watched == memo00Text && event->type() == QEvent::KeyPress)
        memo00Text->setMaxLength(state_.maxTextLength.load());
    if (watched == p1Plocha4 && event->type() == QEvent::Resize)
        LayoutProgressPage();
    if (watched == p0Prijemce &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        LayoutRecipientRow();
    // Losing the focus to the box's own list is not leaving the box, so recipientLeft is not
    // emitted then.
    if (watched == combo0Prijemce && event->type() == QEvent::FocusOut &&
        !RecipientListOpening(static_cast<QFocusEvent*>(event)->reason()))
        emit recipientLeft();
    // Only SidebarEvent can consume an event; the cases above run their side effects and let the
    // event reach its widget.
    if (SidebarEvent(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}
