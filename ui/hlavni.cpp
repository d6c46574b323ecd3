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

constexpr unsigned kWindowColour = 0xFBFBFB;
constexpr unsigned kDeskColour = 0xEFEBD7;
constexpr int kDeskBorder = 4;
constexpr int kProgressRowHeight = 18;
constexpr int kLoginPageWidth = 490;
constexpr int kLoginPageHeight = 390;

QRect WorkArea(const QWidget& window) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : qApp->primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// A geometry key of the settings for the current screen size ("OknoX_1024x768").
std::string Key(const char* name, const QString& suffix) {
    return name + suffix.toStdString();
}

// The program's icon in every size it ships (the same pictures as the desktop's icon theme): the
// window, the tray and the dialogs share it.
QIcon ProgramIcon() {
    return SizedFilesIcon(QStringLiteral(":/icons/%1.png"), {16, 22, 24, 32, 48, 64, 128, 256});
}

// Changing a window's flags hides it. Shown again, it does not get the keyboard back by itself: a
// window manager may hand it over, a bare X server does not, and F9 pressed right after the
// sign-in went nowhere. The active window stays the active one.
void SetMaximizeButton(QWidget& window, bool shown) {
    const bool wasVisible = window.isVisible();
    const bool wasActive = window.isActiveWindow();
    window.setWindowFlag(Qt::WindowMaximizeButtonHint, shown);
    if (wasVisible)
        window.show();
    if (wasActive)
        window.activateWindow();
}

} // namespace

MessageTextEdit::MessageTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // A message holds no tab character: Tab moves on to the next control, so that the keyboard
    // can leave the box.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { KeepWithinLimit(position, added); });
}

void MessageTextEdit::setMaxLength(int length) {
    maxLength_ = length;
}

// A longer text is cut at the end of what was just put in, as the old rich edit refused the
// keys and pastes beyond its limit; a text set by the program may stand over a lowered limit.
void MessageTextEdit::KeepWithinLimit(int position, int added) {
    if (added <= 0 || maxLength_ <= 0)
        return;
    const int excess = CzLength(toPlainText()) - maxLength_;
    if (excess <= 0)
        return;
    const int end = qMin(position + added, document()->characterCount() - 1);
    if (end <= position)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    const QString inserted = cursor.selectedText();
    qsizetype keep = inserted.size();
    int cut = 0;
    while (keep > 0 && cut < excess) {
        --keep;
        cut += inserted[keep] == QChar::ParagraphSeparator ? 2 : 1;
    }
    cursor.setPosition(position + static_cast<int>(keep));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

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
    statusView = new StatusBarView(central);
    layout->addWidget(statusView);
    connect(statusView, &StatusBarView::panelClicked, this, &TfrmMainDorin::statusPanelClicked);

    BuildLoginPage();
    for (const char* page :
         {"Home", "Message", "Mail", "Contacts", "PrubehOdesilani", "ZpravaOdeslana", "Pomocne"})
        AddPage(page);
    BuildTray();
    ApplyTrayHost();
    BuildTimers();

    connect(gDesk, &QStackedWidget::currentChanged, this, &TfrmMainDorin::OnPageChanged);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfrmMainDorin::OnFocusWindowChanged);
    OrderFocusChain();
    resize(853, 584);
    OnPageChanged();
}

TfrmMainDorin::~TfrmMainDorin() = default;

void TfrmMainDorin::BuildWorkingPages() {
    AssertWindowThread(*this);
    if (workingPagesBuilt_)
        return;
    workingPagesBuilt_ = true;
    BuildQuickPanel(centralWidget());
    PlaceQuickPanel(quickPanelPosition_);
    BuildComposePage();
    BuildProgressPage();
    BuildConfirmationPage();
    // "Vymazat text" takes Shift+Del before the text boxes, which would cut with it.
    popupText =
        TextEditing::Install(*this, *mnuEdit, TextEditing::MainWindowNames(), {mnuDeleteText});
    OrderFocusChain();
    emit workingPagesReady();
}

void TfrmMainDorin::OrderFocusChain() {
    // Widgets join the chain as they are made: the frame first, the pages later. The controls
    // Tab reaches are chained anew in reading order, each group keeping its own order.
    const auto chainUnder = [this](const QWidget* root, const QList<QWidget*>& skip) {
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
    order += frame + chainUnder(pDesk, frame);
    if (quickAtBottom)
        order += quick;
    for (int panel = StatusBarView::kStatusText; panel >= StatusBarView::kConnection; --panel)
        if (statusView->panel(panel)->focusPolicy() & Qt::TabFocus)
            order << statusView->panel(panel);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The sign-in page is painted first; the pages it does not show are built right after that
// first paint, while the user reads it.
bool TfrmMainDorin::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !workingPagesBuilt_ && !workingPagesQueued_) {
        workingPagesQueued_ = true;
        QMetaObject::invokeMethod(this, &TfrmMainDorin::BuildWorkingPages, Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void TfrmMainDorin::BuildQuickPanel(QWidget* central) {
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
    buttons->addStretch();
    central->layout()->addWidget(pFast);
}

void TfrmMainDorin::BuildDesk(QWidget* central) {
    pDesk = new ColourPanel("pDesk", kWindowColour, central);
    auto* row = new QHBoxLayout(pDesk);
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
        button->setCheckable(n.selectsPage);
        column->addWidget(button);
        *n.button = button;
    }
    column->addStretch();
    btnHome->hide();
    btnHome->setEnabled(false);
    btnMessage->setChecked(true);
    connect(btnMessage, &QToolButton::clicked, this, [this] {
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
    BuildInfoBar(pDesk1);
    gDesk = new QStackedWidget(pDesk1);
    gDesk->setObjectName(QStringLiteral("gDesk"));
    desk1->addWidget(gDesk);
    row->addWidget(pDesk0, 1);
    central->layout()->addWidget(pDesk);
    static_cast<QVBoxLayout*>(central->layout())->setStretchFactor(pDesk, 1);
}

QVBoxLayout* TfrmMainDorin::AddPage(const char* name) {
    auto* page = new QWidget(gDesk);
    page->setObjectName(QString::fromLatin1(name));
    gDesk->addWidget(page);
    return NewColumn(page);
}

QVBoxLayout* TfrmMainDorin::PageColumn(const char* name) const {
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
        timerMaximize->stop();
        const bool stored =
            setup_ != nullptr && setup_->GetBool(Key("Maximalizovano", ScreenSuffix()));
        if (Tag(timerMaximize) == 0 && stored)
            showMaximized();
        SetTag(timerMaximize, 1);
    });
    timerStart->setSingleShot(true);
    timerUpdateUI->start();
}

void TfrmMainDorin::SelectPage(const QString& page) {
    AssertWindowThread(*this);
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
    const QString page = ActivePage();
    const char* title = "";
    if (page == QLatin1String("Login")) {
        title = "Přihlášení uživatele";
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
    if (isVisible() && focusAllowed_ && ActivePage() == QLatin1String("Message"))
        memo00Text->setFocus();
}

void TfrmMainDorin::NastavKontaktniPolozky(bool enable) {
    AssertWindowThread(*this);
    BuildWorkingPages();
    for (QAction* action : {mnuUpravitKontakt, mnuVymazatKontakt, pmnuNastavitJakoPrijemce,
                            pmnuUpravitKontakt, pmnuVymazatKontakt})
        action->setEnabled(enable);
    for (QPushButton* button : {btnUpravitKontakt, btnVymazatKontakt})
        button->setEnabled(enable); // the style greys the text of a disabled button
}

void TfrmMainDorin::OnFocusTick() {
    timerFocus->stop();
    if (Tag(timerFocus) != 1)
        return;
    QTextCursor cursor = memo00Text->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    memo00Text->setTextCursor(cursor);
    if (isVisible())
        memo00Text->setFocus();
    memo00Text->setMaxLength(state_.maxTextLength.load());
    SetTag(timerFocus, 0);
}

void TfrmMainDorin::OnSentCountdownTick() {
    if (timerOdeslano->interval() == 1) {
        timerOdeslano->setInterval(1000);
        SetTag(timerOdeslano, 2);
        SelectPage(QStringLiteral("ZpravaOdeslana"));
    }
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
    if (requestHandler_) {
        requestHandler_();
        return;
    }
    // A request waits for a synchronisation in progress until a later tick; the window does not
    // wait with it.
    const int command = state_.windowRequest.load();
    if (command != 0 && !state_.syncRequested.load()) {
        state_.windowBusy = true;
        emit windowRequest(command);
        if (command == 3)
            close();
        state_.windowRequest = 0;
    }
    state_.windowBusy = false;
}

void TfrmMainDorin::ShowLoginShape() {
    AssertWindowThread(*this);
    const QString productLine = FromCz(Application().productLine);
    label9Title->setText(productLine);
    label9TitleShadow->setText(productLine);
    LayoutLoginTitles();
    MainMenu2->hide();
    removeAction(mnuSend2);
    removeAction(mnuSend3);
    HideQuickPanel();
    pMenu->hide();
    pMenuRightSep->hide();
    SelectPage(QStringLiteral("Login"));
    edit9Pass->clear();
    statusView->panel(StatusBarView::kStatusText)->SetText(Qz("Připraven"));
    statusView->panel(StatusBarView::kConnectionText)->SetText(QString());
    statusView->panel(StatusBarView::kConnectionText)->SetIconShown(false);
    statusView->panel(StatusBarView::kCredit)->setVisible(false);

    setWindowState(windowState() & ~Qt::WindowMaximized);
    SetMaximizeButton(*this, false);
    setFixedSize(2 * kDeskBorder + kLoginPageWidth, 2 * kDeskBorder + kLoginPageHeight);
    if (!Application().autorun)
        CentreInWorkArea();
}

void TfrmMainDorin::ShowWorkingShape() {
    AssertWindowThread(*this);
    BuildWorkingPages();
    MainMenu2->show();
    addAction(mnuSend2);
    addAction(mnuSend3);
    pMenuRightSep->show();
    pMenu->show();
    ShowQuickPanel();
    statusView->panel(StatusBarView::kCredit)->setVisible(true);
    setMinimumSize(300, 200);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    SetMaximizeButton(*this, true);
    if (width() < 750 || height() < 570)
        resize(750, 570);
    statusView->Relayout();
    // A hidden start hides the window with its tray icon: a hidden window can always come back.
    if (Application().autorun)
        HideToTray();
}

// A window reaching below the work area and taller than it loses the excess, keeping 20 px.
void TfrmMainDorin::FitInWorkArea() {
    const QRect area = WorkArea(*this);
    const QRect frame = frameGeometry();
    if (area.isValid() && frame.bottom() > area.bottom() && area.height() - 20 < frame.height())
        resize(width(), area.height() - 20 - (frame.height() - height()));
}

void TfrmMainDorin::CentreInWorkArea() {
    AssertWindowThread(*this);
    const QRect area = WorkArea(*this);
    if (!area.isValid())
        return;
    FitInWorkArea();
    const QRect frame = frameGeometry();
    move(area.left() + area.width() / 2 - frame.width() / 2,
         area.top() + area.height() / 2 - frame.height() / 2 - 30);
}

void TfrmMainDorin::StoreGeometry() {
    AssertWindowThread(*this);
    if (setup_ == nullptr || Application().autorun || ActivePage() == QLatin1String("Login"))
        return;
    const QString suffix = ScreenSuffix();
    const bool maximized = isMaximized();
    setup_->SetInt(Key("Maximalizovano", suffix), maximized ? 1 : 0, TNSetupItem::kBool);
    const QRect bounds = maximized ? normalGeometry() : geometry();
    // The place is the frame's corner, which move() takes back; the normal bounds are those of
    // the client area, so the frame's margins come off them.
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    const QPoint place = maximized ? bounds.topLeft() - frameOffset : pos();
    if (maximized) {
        showNormal();
        SetTag(timerMaximize, 0);
    }
    setup_->SetInt(Key("OknoX", suffix), place.x(), TNSetupItem::kInt32);
    setup_->SetInt(Key("OknoY", suffix), place.y(), TNSetupItem::kInt32);
    setup_->SetInt(Key("SirkaOkna", suffix), bounds.width(), TNSetupItem::kInt32);
    setup_->SetInt(Key("VyskaOkna", suffix), bounds.height(), TNSetupItem::kInt32);
}

void TfrmMainDorin::RestoreGeometry() {
    AssertWindowThread(*this);
    if (setup_ == nullptr)
        return;
    const QString suffix = ScreenSuffix();
    resize(setup_->GetInt(Key("SirkaOkna", suffix)), setup_->GetInt(Key("VyskaOkna", suffix)));
    if (!Application().autorun) {
        const int x = setup_->GetInt(Key("OknoX", suffix));
        const int y = setup_->GetInt(Key("OknoY", suffix));
        if (x == -1 && y == -1) {
            CentreInWorkArea();
        } else {
            move(x, y);
            FitInWorkArea();
        }
    }
    timerMaximize->start();
}

QString TfrmMainDorin::ScreenSuffix() const {
    const QScreen* screen = qApp->primaryScreen();
    const QSize size = screen != nullptr ? screen->size() : QSize();
    return QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
}

void TfrmMainDorin::ShowApplication() {
    AssertWindowThread(*this);
    hiddenToTray_ = false;
    ApplyTrayVisibility();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (Application().autorun) {
        state_.syncRequested = true;
        Application().autorun = false;
        if (ActivePage() == QLatin1String("Login"))
            CentreInWorkArea();
        else
            RestoreGeometry();
    }
}

void TfrmMainDorin::HideToTray() {
    AssertWindowThread(*this);
    BuildWorkingPages(); // no first paint is coming to build them
    if (!MayHideIntoTray()) {
        showMinimized();
        return;
    }
    hiddenToTray_ = true;
    ApplyTrayVisibility();
    hide();
}

// Without a tray host a hidden start waits minimised: the user bringing the window up ends it, as
// the tray icon's click would.
void TfrmMainDorin::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !Application().autorun || MayHideIntoTray())
        return;
    QTimer::singleShot(0, this, [this] {
        if (Application().autorun && isVisible() && !isMinimized())
            ShowApplication();
    });
}

// The tray icon's menu item has no use without a tray host; its hint says why.
void TfrmMainDorin::ApplyTrayHost() {
    const bool trayHost = MayHideIntoTray();
    mnuShowTrayIcon->setEnabled(trayHost);
    const QString hint =
        trayHost ? QString()
                 : Qz("Pracovní prostředí nemá oznamovací oblast hlavního panelu, ikona se nemůže "
                      "zobrazit. Zavřené okno se minimalizuje na hlavní panel.");
    mnuShowTrayIcon->setToolTip(hint);
    mnuShowTrayIcon->setStatusTip(hint);
}

// The tray icon follows its menu item; while the window is hidden it is shown regardless, so the
// hidden program can always be brought back or ended.
void TfrmMainDorin::ApplyTrayVisibility() {
    ApplyTrayHost();
    trayIcon->setToolTip(FromCz(Application().productLine) + QLatin1Char('\n') +
                         FromCz(Application().webHost));
    trayIcon->setVisible(hiddenToTray_ || mnuShowTrayIcon->isChecked());
}

void TfrmMainDorin::ExitProgram() {
    AssertWindowThread(*this);
    state_.exitRequested = true;
    close();
}

void TfrmMainDorin::closeEvent(QCloseEvent* event) {
    const bool exitAllowed = state_.exitRequested || state_.systemShutdown ||
                             Application().developmentMode || exitAllowed_ ||
                             ActivePage() == QLatin1String("Login");
    if (!exitAllowed) {
        event->ignore();
        HideToTray();
        return;
    }
    emit storeBeforeClose();
    if (combo0Prijemce != nullptr && !combo0Prijemce->isEnabled()) {
        combo0Prijemce->clearEditText();
        combo0Prijemce->setEnabled(true);
    }
    state_.workerStop = true;
    trayIcon->hide();
    event->accept();
    emit windowClosed();
}

// The window counts as activated when it takes the focus from another window of the program
// (a dialog or a message box that closed) or gets it for the first time; switching to another
// program and back, and the pop-up menus, do not count.
void TfrmMainDorin::OnFocusWindowChanged(QWindow* now) {
    if (now == nullptr || now->type() == Qt::Popup || now->type() == Qt::ToolTip)
        return;
    if (lastFocusWindow_ == windowHandle() && now != windowHandle())
        focusWhenLeft_ = focusWidget();
    const bool cameBack = now == windowHandle() && lastFocusWindow_ != now;
    lastFocusWindow_ = now;
    if (cameBack)
        FormActivate();
}

void TfrmMainDorin::FormActivate() {
    emit activated();
    // A click that brought the window back may already have put the focus into a control (the
    // activation can arrive after the click); that choice stands.
    const QPointer<QWidget> chosen = focusWidget();
    const bool userChose = chosen != nullptr && chosen != focusWhenLeft_;
    const QString page = ActivePage();
    if (page == QLatin1String("Login") && isVisible() && !userChose) {
        edit9Login->lineEdit()->selectAll();
        edit9Login->setFocus();
    }
    // The progress pages are left as the sending left them (a failure's bar stays).
    if (page == QLatin1String("Login") || page == QLatin1String("Message"))
        OnPageChanged();
    // The text is selected now rather than a moment later, when a click may be putting the focus
    // into another control.
    if (timerFocus->isActive()) {
        timerFocus->stop();
        OnFocusTick();
    }
    if (userChose)
        chosen->setFocus();
    trayIcon->setToolTip(FromCz(Application().productLine) + QLatin1Char('\n') +
                         FromCz(Application().webHost));
    // Without a tray host the hidden start is a minimised window, and its activation is the user
    // bringing it up.
    if (Application().autorun && MayHideIntoTray())
        HideToTray();
}

void TfrmMainDorin::SetBusyCursor(bool busy) {
    AssertWindowThread(*this);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor() != nullptr)
        QApplication::restoreOverrideCursor();
}

// The recipient's drop-down list takes the focus while it is open; that is not leaving the box.
bool TfrmMainDorin::RecipientListOpening(Qt::FocusReason reason) const {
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
    auto* item = new QListWidgetItem(line, list1Stav);
    // Rows of 18 pixels; the list takes every row's height from the first.
    item->setSizeHint(QSize(0, kProgressRowHeight));
    list1Stav->setCurrentRow(list1Stav->count() - 1);
    list1Stav->scrollToBottom();
}

bool TfrmMainDorin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo00Text && event->type() == QEvent::KeyPress)
        memo00Text->setMaxLength(state_.maxTextLength.load());
    if (watched == p1Plocha4 && event->type() == QEvent::Resize)
        LayoutProgressPage();
    if (watched == p0Prijemce &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        LayoutRecipientRow();
    if (watched == combo0Prijemce && event->type() == QEvent::FocusOut &&
        !RecipientListOpening(static_cast<QFocusEvent*>(event)->reason()))
        emit recipientLeft();
    if (SidebarEvent(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}
