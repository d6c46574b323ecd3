/*
 * Draws the program's status bar. StatusBarView builds a fixed set of StatusPanel widgets from a
 * traits table and places them itself, without a Qt layout. The panels from kConnection to
 * kConnectionText are placed right to left at their preferred widths with 2-pixel gaps, and the
 * status-text panel takes what is left on the left. Each panel paints a vertical gradient and
 * places its icon and label by hand. A click or activation key on a panel with a non-zero click
 * code emits clicked(code), which the bar passes on as panelClicked. Changing a panel's text, icon
 * or visibility makes the bar lay out again.
 */
#include "ui/StatusBarView.h"

#include "addressbook/TNGates.h"
#include "app/TNApplication.h"
#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// The normal top and bottom gradient colours, as packed values for Rgb.
constexpr unsigned kNormalStart = 0xFBFBFB;
constexpr unsigned kNormalEnd = 0xDCD3C4;
constexpr int kIconSize = 16;

// One row per panel, in panel index order.
struct PanelTraits {
    const char* name;
    int clickCode; // 0: not clickable
    bool bold;
    QStyle::StandardPixmap icon; // SP_CustomBase: none
    const char* text;
    const char* hint;
};

} // namespace

StatusPanel::StatusPanel(const char* name, int clickCode, bool bold, const QIcon& icon,
                         const QString& text, QWidget* parent)
    : QWidget(parent), clickCode_(clickCode), label_(new QLabel(text, this)),
      icon_(new IconView(icon, this, Qt::white)), start_(Rgb(kNormalStart)), end_(Rgb(kNormalEnd)) {
    setObjectName(QString::fromLatin1(name));
    label_->setFont(UiFont("Arial", 8, bold));
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_->setFixedSize(kIconSize, kIconSize);
    // A null icon keeps the icon view hidden, which PreferredWidth and Place read as no icon.
    icon_->setVisible(!icon.isNull());
    // The text is black unless its colour is set on the panel; the label follows the panel's.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    // Only panels with a click code get the pointing cursor and keyboard activation.
    if (clickCode_ != 0) {
        setCursor(Qt::PointingHandCursor);
        MakeActivatable(*this);
    }
    resize(PreferredWidth(), StatusBarView::kPanelHeight);
}

// The bar lays out again because the panel's preferred width depends on its text. Place then
// positions the label within the width the bar gave.
void StatusPanel::SetText(const QString& text) {
    label_->setText(text);
    label_->adjustSize();
    Rename();
    if (auto* bar = qobject_cast<StatusBarView*>(parentWidget()))
        bar->Relayout();
    Place();
}

QString StatusPanel::Text() const {
    return label_->text();
}

void StatusPanel::SetHint(const QString& hint) {
    setToolTip(PlainHint(hint));
    Rename();
}

// The accessible name is the label text, or the hint for a panel that shows no text, such as an
// icon-only one.
void StatusPanel::Rename() {
    setAccessibleName(label_->text().isEmpty() ? toolTip() : label_->text());
}

void StatusPanel::SetColours(unsigned start, unsigned end) {
    start_ = Rgb(start);
    end_ = Rgb(end);
    update();
}

void StatusPanel::SetIconShown(bool shown) {
    icon_->setVisible(shown && icon_->HasIcon());
    if (auto* bar = qobject_cast<StatusBarView*>(parentWidget()))
        bar->Relayout();
    Place();
}

// A fixed width wins, as with the connection panel's 10. An empty panel is 0 wide, which makes
// Relayout hide it if it is optional. An icon-only panel is 2 + 16 = 18. With text, the label's
// left offset is repeated as the right margin, or with an icon iconLeft + 2 is added.
int StatusPanel::PreferredWidth() const {
    if (fixedWidth_ >= 0)
        return fixedWidth_;
    const bool hasIcon = !icon_->isHidden();
    const bool hasText = !label_->text().isEmpty();
    if (!hasIcon && !hasText)
        return 0;
    const int h = StatusBarView::kPanelHeight;
    const int iconTop = h / 2 - kIconSize / 2;
    const int iconLeft = iconTop + 1;
    if (hasIcon && !hasText)
        return 2 * 1 + kIconSize;
    const int labelTop = h / 2 - label_->sizeHint().height() / 2;
    const int labelLeft = (hasIcon ? iconLeft + kIconSize - 5 : 0) + labelTop + 3;
    const int width = labelLeft + label_->sizeHint().width();
    return hasIcon ? width + iconLeft + 2 : width + labelLeft;
}

void StatusPanel::SetFixedPanelWidth(int width) {
    fixedWidth_ = width;
}

// shown_ keeps the visibility asked for. Relayout hides and shows panels through
// QWidget::setVisible, so its own hiding never changes shown_.
void StatusPanel::setVisible(bool visible) {
    shown_ = visible;
    QWidget::setVisible(visible);
    if (auto* bar = qobject_cast<StatusBarView*>(parentWidget()))
        bar->Relayout();
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, start_);
    gradient.setColorAt(1, end_);
    painter.fillRect(rect(), gradient);
    // The painter is ended first, so PaintFocusFrame can paint on the same widget.
    painter.end();
    PaintFocusFrame(*this);
}

void StatusPanel::keyPressEvent(QKeyEvent* event) {
    // Non-clickable panels and other keys go to the base class, which lets them travel on.
    if (clickCode_ == 0 || !IsActivationKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    Activate();
}

void StatusPanel::resizeEvent(QResizeEvent*) {
    Place();
}

// Uses the same offsets as PreferredWidth but with the real height. An icon-only panel puts the
// icon at x = 1, matching its 18-pixel width.
void StatusPanel::Place() {
    const int h = height();
    const bool hasIcon = !icon_->isHidden();
    const int iconTop = h / 2 - kIconSize / 2;
    int iconLeft = iconTop + 1;
    if (hasIcon && label_->text().isEmpty())
        iconLeft = 1;
    icon_->move(iconLeft, iconTop);
    label_->adjustSize();
    const int labelTop = h / 2 - label_->height() / 2;
    label_->move((hasIcon ? iconLeft + kIconSize - 5 : 0) + labelTop + 3, labelTop);
}

void StatusPanel::enterEvent(QEnterEvent* event) {
    SetHover(true);
    QWidget::enterEvent(event);
}

void StatusPanel::leaveEvent(QEvent* event) {
    SetHover(false);
    QWidget::leaveEvent(event);
}

void StatusPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Activates on the left button's release; the press itself is not tested.
    if (event->button() == Qt::LeftButton)
        Activate();
}

void StatusPanel::Activate() {
    if (clickCode_ != 0)
        emit clicked(clickCode_);
}

void StatusPanel::SetHover(bool hover) {
    // Only clickable panels react to hover: gradient colours, a blue label and underlining.
    if (clickCode_ == 0)
        return;
    SetColours(hover ? kHoverStart : kNormalStart, hover ? kHoverEnd : kNormalEnd);
    if (hover) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label_->setPalette(palette);
    } else {
        // Back to the panel's own text colour, which the update process may have changed.
        label_->setPalette(QPalette());
    }
    QFont font = label_->font();
    font.setUnderline(hover);
    label_->setFont(font);
    // Resized because underlining changes the font.
    label_->adjustSize();
}

StatusBarView::StatusBarView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusBar"));
    // Four pixels over the panel height: Relayout's top = height - kPanelHeight - 2 puts the
    // panels 2 pixels below the bar's top.
    setFixedHeight(kPanelHeight + 4);
    const TNApplication& app = Application();
    const std::string account = TNGates::kSmsManagerBrand;
    // The click codes 1, 2, 3, 4 and 9 are the ones clicked can emit. SP_CustomBase means no icon.
    const PanelTraits traits[kPanelCount] = {
        {"panelConnection", 0, false, QStyle::SP_CustomBase, "", ""},
        {"panelVersion", 1, false, QStyle::SP_CustomBase, "", "Verze aplikace"},
        {"panelNews", 2, false, QStyle::SP_FileDialogInfoView, "", ""},
        {"panelSocial", 3, false, QStyle::SP_DirHomeIcon, "", ""},
        {"panelSupport", 4, false, QStyle::SP_DialogHelpButton, "",
         "Technická podpora na internetu"},
        {"panelCredit", 9, true, QStyle::SP_DriveHDIcon, "Kredit",
         "Nastavení uživatelského účtu a kreditu"},
        {"panelAccount", 0, true, QStyle::SP_ComputerIcon, "", ""},
        {"panelConnectionText", 0, false, QStyle::SP_BrowserReload, "Připojuji k serveru...", ""},
        {"panelStatus", 0, false, QStyle::SP_CustomBase, "", ""},
    };
    for (int i = 0; i < kPanelCount; ++i) {
        const PanelTraits& trait = traits[i];
        const QIcon icon =
            trait.icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(trait.icon);
        auto* panel =
            new StatusPanel(trait.name, trait.clickCode, trait.bold, icon, Qz(trait.text), this);
        panel->SetHint(Qz(trait.hint));
        connect(panel, &StatusPanel::clicked, this, &StatusBarView::panelClicked);
        panels_[static_cast<std::size_t>(i)] = panel;
    }
    // The connection panel is a fixed 10-pixel grey gradient with no text; SetConnectionIndicator
    // recolours it.
    panel(kConnection)->SetFixedPanelWidth(10);
    panel(kConnection)->SetColours(0xE6E6E6, 0x808080);
    panel(kVersion)->SetText(FromCz(app.versionText));
    panel(kNews)->SetHint(FromCz(app.newsChannelCaption));
    panel(kSocial)->SetHint(FromCz(app.socialPageCaption));
    panel(kAccount)->SetText(FromCz(account));
    // The account panel is never shown.
    panel(kAccount)->setVisible(false);
    Relayout();
}

void StatusBarView::resizeEvent(QResizeEvent*) {
    Relayout();
}

void StatusBarView::Relayout() {
    const int top = height() - kPanelHeight - 2;
    int left = width();
    for (int i = kConnection; i <= kConnectionText; ++i) {
        StatusPanel* p = panel(i);
        if (p == nullptr)
            return; // still being built
        const int w = p->PreferredWidth();
        // Panels from kCredit on are optional: when hidden or 0 wide they take no space. Earlier
        // panels always get their slot, but are made visible only if shown.
        const bool optional = i >= kCredit;
        if (optional && (!p->Shown() || w <= 0)) {
            p->QWidget::setVisible(false);
            continue;
        }
        left -= w + 2;
        p->setGeometry(left, top, w, kPanelHeight);
        if (p->Shown())
            p->QWidget::setVisible(true);
    }
    // The status panel spans from x = 2 to 4 pixels short of the leftmost placed panel, never
    // below 0. For example, if that panel starts at x = 500, the status panel is 496 wide.
    StatusPanel* status = panel(kStatusText);
    if (status != nullptr)
        status->setGeometry(2, top, qMax(0, left - 4), kPanelHeight);
}
