/*
 * Builds the program's shared widget pieces: colour and font helpers, an application style that
 * shares drawn standard icons and shows asterisks in password boxes, icon engines that draw
 * shipped image files or standard icons at the size asked, and self-painted panels, links, shadow
 * titles and navigation buttons. An accessibility factory is installed once, on the first call of
 * MakeActivatable, MarkDecorative or a panel constructor. It makes a focusable widget with an
 * Activate() method a single pressable control. It also leaves widgets marked decorative out of a
 * panel's children. LinkLabel ties these together: it is made activatable, answers Return, Enter,
 * Space and left clicks through Activate, and paints its own focus frame.
 */
#include "ui/Widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QThread>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

// Checks only where Q_ASSERT_X is compiled in; Q_UNUSED keeps other builds free of an
// unused-parameter warning.
void AssertWindowThread(const QObject& widget) {
    Q_ASSERT_X(QThread::currentThread() == widget.thread(), "AssertWindowThread",
               "a widget touched off the window thread");
    Q_UNUSED(widget);
}

// Splits 0xRRGGBB into its bytes and ignores any bits above 24; for example 0x0000FF gives red 0,
// green 0, blue 255.
QColor Rgb(unsigned rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// Text colours go to the Active and Inactive groups only, so a disabled widget keeps the style's
// greyed text. An invalid ground leaves the Window colour alone and turns auto-fill off, so the
// parent shows through.
void SetColours(QWidget& widget, const QColor& text, const QColor& ground) {
    QPalette palette = widget.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, text);
    }
    if (ground.isValid())
        palette.setColor(QPalette::Window, ground);
    widget.setPalette(palette);
    widget.setAutoFillBackground(ground.isValid());
}

// The family name is read as Latin-1.
QFont UiFont(const char* family, int points, bool bold) {
    QFont font(QString::fromLatin1(family), points);
    font.setBold(bold);
    return font;
}

namespace {

// An icon engine that paints the pixmap it makes for the painted size, centred in the rectangle.
class CentredPixmapEngine : public QIconEngine {
public:
    // Asks for a pixmap in device pixels, then marks it with the ratio so it draws at the logical
    // size. At ratio 2 a 16×16 rect asks for 32×32 and shows it as 16×16. A smaller pixmap is
    // centred, not stretched.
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
};

// A standard icon of the base style, kept only at the sizes drawn. The base style reads every size
// of such an icon at once (up to 128 pixels), and many widgets show the same one; the copies of one
// standard icon share what has been drawn, and the base icon lives only while a missing size is
// made.
class StandardIconEngine : public CentredPixmapEngine {
public:
    // The Drawn record is held through a shared pointer, so clones made by the copy constructor
    // share one cache.
    StandardIconEngine(const QStyle& base, QStyle::StandardPixmap which, const QWidget* owner)
        : shared_(std::make_shared<Drawn>(Drawn{&base, which, owner, {}, {}})) {}

    // Each width, height, mode and state is drawn once from the base icon and kept. A null result
    // is kept too. The full base icon exists only inside this call.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const Key key{size.width(), size.height(), mode, state};
        const auto found = shared_->pixmaps.find(key);
        if (found != shared_->pixmaps.end())
            return found->second;
        const QPixmap made = Source().pixmap(size, mode, state);
        shared_->pixmaps.emplace(key, made);
        return made;
    }
    // Draws the pixmap to learn its size, so it fills the cache as a side effect.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pixmap(size, mode, state).size();
    }
    // Computed for the first mode and state asked and returned as is for every later call.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        if (!shared_->sizes)
            shared_->sizes = Source().availableSizes(mode, state);
        return *shared_->sizes;
    }
    // The QPointer clears when the style is destroyed, after which the icon reports itself null.
    bool isNull() override { return shared_->base == nullptr; }
    QIconEngine* clone() const override { return new StandardIconEngine(*this); }

private:
    using Key = std::tuple<int, int, QIcon::Mode, QIcon::State>;
    struct Drawn {
        // A deleted style turns Source into an empty icon instead of a dangling call.
        QPointer<const QStyle> base;
        QStyle::StandardPixmap which;
        // If the widget is gone, the base style is asked with no widget.
        QPointer<const QWidget> owner;
        std::map<Key, QPixmap> pixmaps;
        std::optional<QList<QSize>> sizes;
    };

    // Builds a fresh icon from the base style each time; only the drawn pixmaps are kept.
    QIcon Source() const {
        return shared_->base != nullptr
                   ? shared_->base->standardIcon(shared_->which, nullptr, shared_->owner.data())
                   : QIcon();
    }

    std::shared_ptr<Drawn> shared_;
};

// The platform's style with the program's own touches.
class ProgramStyle : public QProxyStyle {
public:
    // The hint is returned as the character's code.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Password boxes hide what is typed behind asterisks.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    // There are three paths. With an option, the base style answers directly and nothing is
    // cached. With a widget, each call gets its own engine. With neither, one icon per
    // StandardPixmap is kept for the style's life, so all such callers share drawn sizes.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option != nullptr) // drawn for that option now
            return QProxyStyle::standardIcon(which, option, widget);
        // The icon takes the engine over.
        if (widget != nullptr) // the widget's own look may differ
            return QIcon(new StandardIconEngine(*baseStyle(), which, widget));
        // try_emplace makes an empty entry, and the engine is created only when the entry is new.
        auto [found, added] = icons_.try_emplace(which);
        if (added)
            found->second = QIcon(new StandardIconEngine(*baseStyle(), which, nullptr));
        return found->second;
    }

private:
    // Mutable because standardIcon is const.
    mutable std::map<StandardPixmap, QIcon> icons_;
};

} // namespace

// A QProxyStyle made without a base style proxies the application's default platform style.
void UseProgramStyle() {
    // The application takes the style over.
    QApplication::setStyle(new ProgramStyle);
}

// Loads Qt's own Czech texts from the Qt installation. If the file is missing, load fails and
// nothing is installed; the translator still lives as the application's child.
void UseCzechQtTexts() {
    // The application owns the translator.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_cs"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

namespace {

// The image in the format its name ends with. A reader left to detect the format asks every
// image plug-in first, loading them all at the first image the program reads.
QPixmap ReadImage(const QString& file) {
    // The format is the file's suffix, so "a.png" is read with the png handler only.
    QImageReader reader(file, QFileInfo(file).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// An icon drawn from square image files, one per shipped side, found by filling the pattern's
// place marker with the side.
class SizedFilesEngine : public CentredPixmapEngine {
public:
    // Sorting lets FileSize use lower_bound.
    SizedFilesEngine(QString pattern, std::vector<int> sizes)
        : pattern_(std::move(pattern)), sizes_(std::move(sizes)) {
        std::sort(sizes_.begin(), sizes_.end());
    }

    // Reads the chosen file through QPixmapCache, keyed by file name, so engines naming the same
    // file share it until evicted. With sizes {16,32,48}, asking 20×20 reads the 32 file and
    // scales it to 20×20. The state is ignored, and only Disabled changes the look, through the
    // application style.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const int side = FileSize(size);
        QPixmap image;
        const QString file = pattern_.arg(side);
        if (!QPixmapCache::find(file, &image)) {
            image = ReadImage(file);
            QPixmapCache::insert(file, image);
        }
        // The state is passed as Off because this engine ignores it.
        const QSize wanted = actualSize(size, mode, QIcon::Off);
        if (!image.isNull() && image.size() != wanted)
            image = image.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Disabled)
            image = QApplication::style()->generatedIconPixmap(mode, image, nullptr);
        return image;
    }
    // Square, and never larger than the size asked or the file chosen. Asking 40×20 with sizes
    // {16,32,48} picks file 48 and gives 20×20.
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
        // Needs at least one size for back(). With sizes {16,24,32}, asking 20×18 gives 24 and
        // asking 40×40 gives 32.
        const int wanted = std::max(size.width(), size.height());
        const auto found = std::lower_bound(sizes_.begin(), sizes_.end(), wanted);
        return found != sizes_.end() ? *found : sizes_.back();
    }

    // QString::arg replaces the lowest-numbered place marker with the side.
    QString pattern_;
    std::vector<int> sizes_;
};

} // namespace

// The icon owns the engine.
QIcon SizedFilesIcon(const QString& pattern, std::vector<int> sizes) {
    return QIcon(new SizedFilesEngine(pattern, std::move(sizes)));
}

IconView::IconView(const QIcon& icon, QWidget* parent, const QColor& ground)
    : QWidget(parent), icon_(icon), ground_(ground) {}

// The ground is filled first so the icon draws on top of it; an invalid ground leaves the
// background unpainted here.
void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (ground_.isValid())
        painter.fillRect(rect(), ground_);
    icon_.paint(&painter, rect());
}

namespace {

// Name of the dynamic property that PanelAccessible checks to leave a child out.
constexpr const char* kDecorative = "decorative";

// A link or a clickable panel as a screen reader sees it: one control without children, named by
// its text, that can be pressed.
class ActivatableAccessible : public QAccessibleWidget {
public:
    ActivatableAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    // When no accessible name is set, a label's own text names it.
    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                text = label->text();
        return text;
    }
    // Reporting no children makes a screen reader treat the widget, such as a link's label, as one
    // control.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // The press action is listed first, ahead of the base actions.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Calls the Activate method by name, so any class offering it works. A disabled widget ignores
    // the press.
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "Activate");
        else
            QAccessibleWidget::doAction(action);
    }
};

// A panel whose accessible children leave its decorations out.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    // Rebuilt on every call, so indices follow the current children.
    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    // A non-widget, decorative or window child gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(Children().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // Child windows and widgets marked decorative are left out; the order is that of children().
    QList<QWidget*> Children() const {
        QList<QWidget*> shown;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && !child->property(kDecorative).toBool())
                shown.append(child);
        }
        return shown;
    }
};

// Answers only when the key is the object's own class name; any other key gets nullptr. An
// activatable widget is checked before the panel test, so an activatable panel becomes a button.
QAccessibleInterface* AccessibleFactory(const QString& key, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // MakeActivatable supplies the focus policy this test needs; a LinkLabel gets the Link role
    // and anything else Button.
    if (object->metaObject()->indexOfMethod("Activate()") >= 0 &&
        widget->focusPolicy() != Qt::NoFocus)
        return new ActivatableAccessible(widget, qobject_cast<LinkLabel*>(widget) != nullptr
                                                     ? QAccessible::Link
                                                     : QAccessible::Button);
    if (qobject_cast<ColourPanel*>(widget) != nullptr ||
        qobject_cast<GradientPanel*>(widget) != nullptr)
        return new PanelAccessible(widget);
    return nullptr;
}

// The static's initialiser runs once, so every panel and link can call this and the factory is
// added a single time.
void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// Only Return, Enter or Space with no modifier counts, keypad aside: keypad Enter counts,
// Ctrl+Space does not.
bool IsActivationKey(const QKeyEvent& event) {
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
                     event.key() == Qt::Key_Space);
}

// Called after the widget's own painting so the frame lies on top, and only while the widget has
// focus.
void PaintFocusFrame(QWidget& widget) {
    if (!widget.hasFocus())
        return;
    QStylePainter painter(&widget);
    QStyleOptionFocusRect option;
    option.initFrom(&widget);
    option.backgroundColor = widget.palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

// Installing the factory here gives the widget its press action for screen readers.
void MakeActivatable(QWidget& widget) {
    InstallAccessibleFactory();
    // The mouse's click leaves the focus where it was; Tab reaches the control.
    widget.setFocusPolicy(Qt::TabFocus);
}

// Both the property and the empty name keep a screen reader from reading it.
void MarkDecorative(QWidget& widget) {
    InstallAccessibleFactory();
    widget.setProperty(kDecorative, true);
    widget.setAccessibleName(QString());
}

// The buddy lets the label's mnemonic focus the field. The name drops '&' markers, so "&Jméno:"
// becomes "Jméno:". An editable combo's inner line edit gets the name too.
void NameField(QLabel& label, QWidget& field) {
    label.setBuddy(&field);
    const QString name = label.text().remove(QLatin1Char('&')).trimmed();
    field.setAccessibleName(name);
    if (auto* box = qobject_cast<QComboBox*>(&field); box != nullptr && box->lineEdit() != nullptr)
        box->lineEdit()->setAccessibleName(name);
}

// Installs the factory so its accessible children skip decorative ones.
ColourPanel::ColourPanel(const char* name, unsigned colour, QWidget* parent)
    : QFrame(parent), colour_(Rgb(colour)) {
    InstallAccessibleFactory();
    setObjectName(QString::fromLatin1(name));
    setFrameShape(QFrame::NoFrame);
}

void ColourPanel::SetColour(unsigned colour) {
    colour_ = Rgb(colour);
    update();
}

// Margins equal to the border keep laid-out children inside it. SetBorder(2, …) insets the content
// by 2 on each side.
void ColourPanel::SetBorder(int width, unsigned colour) {
    border_ = width;
    borderColour_ = Rgb(colour);
    setContentsMargins(width, width, width, width);
    update();
}

// Adds one pixel to the current bottom margin on each call. SetBorder later resets all margins, so
// call this after SetBorder.
void ColourPanel::SetBottomLine(unsigned colour) {
    bottomLine_ = Rgb(colour);
    QMargins margins = contentsMargins();
    margins.setBottom(margins.bottom() + 1);
    setContentsMargins(margins);
    update();
}

// A 100×30 panel with border 2 is filled in the border colour, then its inner 96×26 at (2,2) in
// the panel colour. The bottom line goes last, over the border row.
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
    InstallAccessibleFactory();
    setObjectName(QString::fromLatin1(name));
}

void GradientPanel::SetColours(unsigned top, unsigned bottom) {
    top_ = Rgb(top);
    bottom_ = Rgb(bottom);
    update();
}

// The gradient runs from y 0 to the panel's height, so it stretches with the panel.
void GradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top_);
    gradient.setColorAt(1, bottom_);
    painter.fillRect(rect(), gradient);
}

// Activatable before setText, so the factory is installed when the text change reaches
// accessibility.
LinkLabel::LinkLabel(const char* name, const QString& text, Look rest, Look hover, QWidget* parent)
    : QLabel(parent), rest_(rest), hover_(hover) {
    setObjectName(QString::fromLatin1(name));
    // What a link shows comes from the user or the service (a notice, a contact's name): text,
    // never markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    MakeActivatable(*this);
    Apply(rest_);
    // The text comes last: setting it tells a screen reader, which asks for the link's accessible
    // interface (kept for the label's life) and must find the whole link made.
    setText(text);
}

// Also reached by name from the accessible press action.
void LinkLabel::Activate() {
    if (isEnabled())
        emit clicked();
}

// Accepting keeps the key from propagating to the parent widget.
void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (!IsActivationKey(*event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    Activate();
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    PaintFocusFrame(*this);
}

// Hover look on entry; leaveEvent restores the resting look.
void LinkLabel::enterEvent(QEnterEvent* event) {
    Apply(hover_);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    Apply(rest_);
    QLabel::leaveEvent(event);
}

// Clicking only on release inside the label lets a press dragged away cancel. TabFocus means the
// click does not take the focus.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Activate();
}

// Only WindowText and the underline change; other palette and font settings are kept.
void LinkLabel::Apply(const Look& look) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Rgb(look.colour));
    setPalette(palette);
    QFont font = this->font();
    font.setUnderline(look.underline);
    setFont(font);
}

// Blue and underlined at rest, red without underline under the mouse.
LinkLabel* NewLink(const char* name, const QString& text, QWidget* parent) {
    return new LinkLabel(name, text, {0x0000FF, true}, {0xFF0000, false}, parent);
}

// The shadow is made first and the label raised, so the text lies over its shadow. Translucent
// backgrounds let the shadow show through. The shadow is decorative, so a screen reader reads the
// text once.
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
    MarkDecorative(*title.shadow);
    PlaceShadowTitle(title, 0, 0, offset);
    return title;
}

// adjustSize fits each label to its text. With x 24, y 5 and offset 1, the shadow goes to (25,6).
void PlaceShadowTitle(const ShadowTitle& title, int x, int y, int offset) {
    for (QLabel* label : {title.label, title.shadow})
        label->adjustSize();
    title.label->move(x, y);
    title.shadow->move(x + offset, y + offset);
}

// In the 24-pixel bar, the 16-pixel icon at (4,4) leaves 4 pixels above and below. The title
// starts at x 24, in black bold Arial 9 with a white shadow one pixel off.
ShadowTitle FillTitleBar(GradientPanel& bar, const char* iconName, const QIcon& icon,
                         const char* name, const char* shadowName, const QString& text) {
    bar.setFixedHeight(24);
    auto* image = new IconView(icon, &bar);
    image->setObjectName(QString::fromLatin1(iconName));
    image->setGeometry(4, 4, 16, 16);
    MarkDecorative(*image);
    const ShadowTitle title = NewShadowTitle(name, shadowName, text, UiFont("Arial", 9, true),
                                             0x000000, 0xFFFFFF, 1, &bar);
    PlaceShadowTitle(title, 24, 5, 1);
    return title;
}

// No margins or spacing, so children stack edge to edge.
QVBoxLayout* NewColumn(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

namespace {

// Paints the button it watches in the navigation look instead of the style.
class NavigationLook : public QObject {
public:
    using QObject::QObject;

protected:
    // Paint events are swallowed so the button's own painting never runs; all other events pass
    // on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        // Installed only by StyleNavigationButton, so the watched object is a button.
        Paint(*static_cast<QAbstractButton*>(watched));
        return true;
    }

private:
    static constexpr int kPadding = 6;
    static constexpr int kIconSpacing = 4;
    static constexpr unsigned kDisabledText = 0x808080;

    // The gradient shows when the button is enabled and hovered, pressed or checked. An icon-only
    // button centres its icon. Otherwise the icon sits at x 6 and the text follows: with a
    // 16-pixel icon the text starts at 6+16+4=26.
    static void Paint(QAbstractButton& button) {
        QPainter painter(&button);
        const QRect area = button.rect();
        const bool enabled = button.isEnabled();
        if (enabled && (button.underMouse() || button.isDown() || button.isChecked())) {
            QLinearGradient gradient(0, 0, 0, area.height());
            gradient.setColorAt(0, Rgb(kHoverStart));
            gradient.setColorAt(1, Rgb(kHoverEnd));
            painter.fillRect(area, gradient);
        } else {
            painter.fillRect(area, Qt::white);
        }
        const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        const QSize iconSize = button.iconSize();
        if (button.text().isEmpty()) {
            button.icon().paint(
                &painter, QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, iconSize, area),
                Qt::AlignCenter, mode);
            return;
        }
        int left = kPadding;
        if (!button.icon().isNull()) {
            button.icon().paint(
                &painter, QRect(QPoint(left, (area.height() - iconSize.height()) / 2), iconSize),
                Qt::AlignCenter, mode);
            left += iconSize.width() + kIconSpacing;
        }
        painter.setPen(enabled ? button.palette().color(QPalette::ButtonText) : Rgb(kDisabledText));
        painter.drawText(area.adjusted(left, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button.text());
    }
};

} // namespace

// WA_Hover makes the button repaint on enter and leave, which underMouse in Paint relies on. The
// filter is the button's child and dies with it.
void StyleNavigationButton(QAbstractButton& button) {
    // Repainted as the mouse comes and goes.
    button.setAttribute(Qt::WA_Hover);
    // The button owns its look.
    button.installEventFilter(new NavigationLook(&button));
}

// An unset "tag" property reads as 0.
int Tag(const QObject* object) {
    return object->property("tag").toInt();
}

void SetTag(QObject* object, int tag) {
    object->setProperty("tag", tag);
}

// Auto-raise shows the frame only under the mouse, and the text is drawn white.
void StyleCloseButton(QToolButton& button) {
    button.setAutoRaise(true);
    QFont font = button.font();
    font.setBold(true);
    button.setFont(font);
    SetColours(button, Qt::white);
}

// The hint serves as both tooltip and accessible name for the icon.
QToolButton* NewToolButton(const char* name, const QString& hint, const QIcon& icon,
                           QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setIcon(icon);
    StyleNavigationButton(*button);
    return button;
}

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
