// The main window as a window: its two shapes (the sign-in page and the working window), its
// place on the screen kept per screen size, the tray, closing and coming back.
#include "ui/hlavni.h"

#include "app/TNApplication.h"
#include "net/TNGlobalState.h"
#include "storage/TNSetup.h"
#include "ui/Desktop.h"
#include "ui/StatusBarView.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kLoginPageWidth = 490;
constexpr int kLoginPageHeight = 390;

QRect WorkArea(const QWidget& window) {
    const QScreen* screen = window.screen() != nullptr ? window.screen() : qApp->primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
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
    const bool maximized = isMaximized();
    setup_->SetInt(GeometryKey("Maximalizovano"), maximized ? 1 : 0, TNSetupItem::kBool);
    const QRect bounds = maximized ? normalGeometry() : geometry();
    // The place is the frame's corner, which move() takes back; the normal bounds are those of
    // the client area, so the frame's margins come off them.
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    const QPoint place = maximized ? bounds.topLeft() - frameOffset : pos();
    if (maximized) {
        showNormal();
        SetTag(timerMaximize, 0);
    }
    setup_->SetInt(GeometryKey("OknoX"), place.x(), TNSetupItem::kInt32);
    setup_->SetInt(GeometryKey("OknoY"), place.y(), TNSetupItem::kInt32);
    setup_->SetInt(GeometryKey("SirkaOkna"), bounds.width(), TNSetupItem::kInt32);
    setup_->SetInt(GeometryKey("VyskaOkna"), bounds.height(), TNSetupItem::kInt32);
}

void TfrmMainDorin::RestoreGeometry() {
    AssertWindowThread(*this);
    if (setup_ == nullptr)
        return;
    resize(setup_->GetInt(GeometryKey("SirkaOkna")), setup_->GetInt(GeometryKey("VyskaOkna")));
    if (!Application().autorun) {
        const int x = setup_->GetInt(GeometryKey("OknoX"));
        const int y = setup_->GetInt(GeometryKey("OknoY"));
        if (x == -1 && y == -1) {
            CentreInWorkArea();
        } else {
            move(x, y);
            FitInWorkArea();
        }
    }
    timerMaximize->start();
}

std::string TfrmMainDorin::GeometryKey(const char* name) const {
    const QScreen* screen = qApp->primaryScreen();
    const QSize size = screen != nullptr ? screen->size() : QSize();
    return name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()).toStdString();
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
