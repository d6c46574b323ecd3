#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

void AssertWindowThread(const QObject& widget) {
    Q_ASSERT_X(QThread::currentThread() == widget.thread(), "AssertWindowThread",
               "a widget touched off the window thread");
    Q_UNUSED(widget);
}

QColor Rgb(unsigned rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

QFont UiFont(const char* family, int points, bool bold) {
    QFont font(QString::fromLatin1(family), points);
    font.setBold(bold);
    return font;
}

namespace {

class LazyIconEngine : public QIconEngine {
public:
    explicit LazyIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new LazyIconEngine(*this); }

private:
    const QIcon& Icon() {
        if (make_) {
            icon_ = make_();
            make_ = nullptr;
        }
        return icon_;
    }

    std::function<QIcon()> make_;
    QIcon icon_;
};

QIcon LazyIcon(std::function<QIcon()> make) {
    // The icon takes the engine over.
    return QIcon(new LazyIconEngine(std::move(make)));
}

class LazyIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option != nullptr) // drawn for that option now
            return QProxyStyle::standardIcon(which, option, widget);
        return LazyIcon(
            [base = QPointer<QStyle>(baseStyle()), which, owner = QPointer<const QWidget>(widget)] {
                return base != nullptr ? base->standardIcon(which, nullptr, owner.data()) : QIcon();
            });
    }
};

} // namespace

void UseProgramStyle() {
    // The application takes the style over.
    QApplication::setStyle(new LazyIconStyle);
}

namespace {

// The image in the format its name ends with. A reader left to detect the format asks every
// image plug-in first, loading them all at the first image the program reads.
QPixmap ReadImage(const QString& file) {
    QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

class SizedFilesEngine : public QIconEngine {
public:
    SizedFilesEngine(QString pattern, std::vector<int> sizes)
        : pattern_(std::move(pattern)), sizes_(std::move(sizes)) {
        std::sort(sizes_.begin(), sizes_.end());
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1;
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        const QSize shown = image.deviceIndependentSize().toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect),
                            image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = FileSize(size);
        QPixmap image;
        const QString file = pattern_.arg(side);
        if (!QPixmapCache::find(file, &image)) {
            image = ReadImage(file);
            QPixmapCache::insert(file, image);
        }
        const QSize wanted = actualSize(size, mode, QIcon::Off);
        if (!image.isNull() && image.size() != wanted)
            image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Disabled)
            image = QApplication::style()->generatedIconPixmap(mode, image, nullptr);
        return image;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), FileSize(size)});
        return QSize(side, side);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : sizes_)
            sizes.append(QSize(side, side));
        return sizes;
    }
    bool isNull() override { return sizes_.empty(); }
    QIconEngine* clone() const override { return new SizedFilesEngine(*this); }

private:
    // The smallest shipped size that covers the size asked for, else the largest.
    int FileSize(const QSize& size) const {
        const int wanted = std::max(size.width(), size.height());
        const auto found = std::lower_bound(sizes_.begin(), sizes_.end(), wanted);
        return found != sizes_.end() ? *found : sizes_.back();
    }

    QString pattern_;
    std::vector<int> sizes_;
};

} // namespace

QIcon SizedFilesIcon(const QString& pattern, std::vector<int> sizes) {
    return QIcon(new SizedFilesEngine(pattern, std::move(sizes)));
}

IconView::IconView(const QIcon& icon, QWidget* parent, const QColor& ground)
    : QWidget(parent), icon_(icon), ground_(ground) {}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (ground_.isValid())
        painter.fillRect(rect(), ground_);
    icon_.paint(&painter, rect());
}

ColourPanel::ColourPanel(const char* name, unsigned colour, QWidget* parent)
    : QFrame(parent), colour_(Rgb(colour)) {
    setObjectName(QString::fromLatin1(name));
    setFrameShape(QFrame::NoFrame);
}

void ColourPanel::SetColour(unsigned colour) {
    colour_ = Rgb(colour);
    update();
}

void ColourPanel::SetBorder(int width, unsigned colour) {
    border_ = width;
    borderColour_ = Rgb(colour);
    setContentsMargins(width, width, width, width);
    update();
}

void ColourPanel::SetBottomLine(unsigned colour) {
    bottomLine_ = Rgb(colour);
    QMargins margins = contentsMargins();
    margins.setBottom(margins.bottom() + 1);
    setContentsMargins(margins);
    update();
}

void ColourPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), border_ > 0 ? borderColour_ : colour_);
    if (border_ > 0)
        painter.fillRect(rect().adjusted(border_, border_, -border_, -border_), colour_);
    if (bottomLine_.isValid())
        painter.fillRect(0, height() - 1, width(), 1, bottomLine_);
}

GradientPanel::GradientPanel(const char* name, unsigned top, unsigned bottom, QWidget* parent)
    : QWidget(parent), top_(Rgb(top)), bottom_(Rgb(bottom)) {
    setObjectName(QString::fromLatin1(name));
}

void GradientPanel::SetColours(unsigned top, unsigned bottom) {
    top_ = Rgb(top);
    bottom_ = Rgb(bottom);
    update();
}

void GradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top_);
    gradient.setColorAt(1, bottom_);
    painter.fillRect(rect(), gradient);
}

LinkLabel::LinkLabel(const char* name, const QString& text, Look rest, Look hover, QWidget* parent)
    : QLabel(text, parent), rest_(rest), hover_(hover) {
    setObjectName(QString::fromLatin1(name));
    setCursor(Qt::PointingHandCursor);
    Apply(rest_);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    Apply(hover_);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    Apply(rest_);
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        isEnabled())
        emit clicked();
}

void LinkLabel::Apply(const Look& look) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Rgb(look.colour));
    setPalette(palette);
    QFont font = this->font();
    font.setUnderline(look.underline);
    setFont(font);
}

LinkLabel* NewLink(const char* name, const QString& text, QWidget* parent) {
    return new LinkLabel(name, text, {0x0000FF, true}, {0xFF0000, false}, parent);
}

ShadowTitle NewShadowTitle(const char* name, const char* shadowName, const QString& text,
                           const QFont& font, unsigned colour, unsigned shadowColour, int offset,
                           QWidget* parent) {
    ShadowTitle title;
    title.shadow = NewLabel(shadowName, text, parent);
    title.label = NewLabel(name, text, parent);
    for (auto [label, rgb] : {std::pair{title.shadow, shadowColour}, {title.label, colour}}) {
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Rgb(rgb));
        label->setPalette(palette);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    title.label->raise();
    PlaceShadowTitle(title, 0, 0, offset);
    return title;
}

void PlaceShadowTitle(const ShadowTitle& title, int x, int y, int offset) {
    for (QLabel* label : {title.label, title.shadow})
        label->adjustSize();
    title.label->move(x, y);
    title.shadow->move(x + offset, y + offset);
}

ShadowTitle FillTitleBar(GradientPanel& bar, const char* iconName, const QIcon& icon,
                         const char* name, const char* shadowName, const QString& text) {
    bar.setFixedHeight(24);
    auto* image = new IconView(icon, &bar);
    image->setObjectName(QString::fromLatin1(iconName));
    image->setGeometry(4, 4, 16, 16);
    const ShadowTitle title = NewShadowTitle(name, shadowName, text, UiFont("Arial", 9, true),
                                             0x000000, 0xFFFFFF, 1, &bar);
    PlaceShadowTitle(title, 24, 5, 1);
    return title;
}

QVBoxLayout* NewColumn(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void StyleNavigationButton(QAbstractButton& button) {
    button.setStyleSheet(QStringLiteral(
        "QAbstractButton { background: white; border: none; text-align: left; padding-left: 6px; }"
        "QAbstractButton:hover, QAbstractButton:checked, QAbstractButton:pressed {"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFEEB8, stop:1 #FFC300); }"
        "QAbstractButton:disabled { color: grey; }"));
}

int Tag(const QObject* object) {
    return object->property("tag").toInt();
}

void SetTag(QObject* object, int tag) {
    object->setProperty("tag", tag);
}

QToolButton* NewToolButton(const char* name, const QString& hint, const QIcon& icon,
                           QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setIcon(icon);
    StyleNavigationButton(*button);
    return button;
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
