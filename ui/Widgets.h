#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QStyle>

#include <vector>

class QAbstractButton;
class QKeyEvent;
class QToolButton;
class QVBoxLayout;

// The window's building blocks: plain and gradient panels, link labels and the label pairs
// with a shadow. Colours come as 0xRRGGBB.

// Widgets belong to the window thread: touching one from another thread fails at once in a
// debug build (other threads go through the window port's queued path).
void AssertWindowThread(const QObject& widget);

QColor Rgb(unsigned rgb);
// The gradient of whatever the mouse points at: buttons, links of the status bar.
constexpr unsigned kHoverStart = 0xFFEEB8;
constexpr unsigned kHoverEnd = 0xFFC300;
// The dark blue of message texts.
constexpr unsigned kNavy = 0x000080;
// The widget's text in one colour and, with a valid `ground`, its background filled with another.
void SetColours(QWidget& widget, const QColor& text, const QColor& ground = QColor());
// A font of the window's families (Arial, Tahoma, Courier New) in points.
QFont UiFont(const char* family, int points, bool bold = false);

// Puts the program's style in place, a proxy of the platform's: password boxes show asterisks, and
// standard icons are made when first drawn or measured and kept only at the sizes drawn: the style
// reads every size of such an icon at once, most of the window's icons are not on the page shown at
// start, widgets ask for icons they may never show (the menu bar its extension button's), and many
// show the same one. Called once, right after the application is made.
void UseProgramStyle();
// Qt's own texts (the file dialog, the standard buttons, the text boxes' menus) in Czech, from the
// system's Qt translations; without them installed they stay in English. Called once, right after
// the application is made.
void UseCzechQtTexts();
// An icon of one image file per size (`pattern` holds %1 for the size): each size is read only
// when it is first drawn, the nearest larger one scaled for a size not shipped.
QIcon SizedFilesIcon(const QString& pattern, std::vector<int> sizes);

// An icon drawn from the icon at each paint (no pixmap made beforehand), on a ground of one
// colour or, without one, on what lies behind it.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(const QIcon& icon, QWidget* parent, const QColor& ground = QColor());
    bool HasIcon() const { return !icon_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QColor ground_;
};

// The shadow colour of the lines that close off a toolbar or a button bar.
constexpr unsigned kBevelShadow = 0xACA899;

// A panel without bevel in one colour; an optional border of `border` pixels in another colour.
class ColourPanel : public QFrame {
    Q_OBJECT
public:
    ColourPanel(const char* name, unsigned colour, QWidget* parent);
    void SetColour(unsigned colour);
    void SetBorder(int width, unsigned colour);
    // A one-pixel line along the bottom edge, as under a toolbar.
    void SetBottomLine(unsigned colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    QColor borderColour_;
    int border_ = 0;
    QColor bottomLine_;
};

// A panel with a vertical gradient from its top colour to its bottom colour.
class GradientPanel : public QWidget {
    Q_OBJECT
public:
    GradientPanel(const char* name, unsigned top, unsigned bottom, QWidget* parent);
    void SetColours(unsigned top, unsigned bottom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor top_;
    QColor bottom_;
};

// Controls the mouse clicks without being buttons (links, status panels) are reached with Tab,
// show a focus frame and act on Enter or Space; a screen reader sees them as links or buttons
// with their hint as description, and can press them.
bool IsActivationKey(const QKeyEvent& event);
void PaintFocusFrame(QWidget& widget);
// Makes the widget one of those controls; its class has an invokable `Activate()`.
void MakeActivatable(QWidget& widget);

// A decoration (a heading's shadow, a picture beside a title) that a screen reader does not read:
// the panels of Widgets.h leave it out of their accessible children.
void MarkDecorative(QWidget& widget);
// The label names its field: it is the field's buddy and its text the field's accessible name
// (for an editable box, its line's too).
void NameField(QLabel& label, QWidget& field);

// A label that acts as a link: hand cursor, one look at rest and another under the mouse.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    struct Look {
        unsigned colour;
        bool underline;
    };
    LinkLabel(const char* name, const QString& text, Look rest, Look hover, QWidget* parent);
    Q_INVOKABLE void Activate();

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Apply(const Look& look);
    Look rest_;
    Look hover_;
};

// Blue underlined at rest, red without underline under the mouse.
LinkLabel* NewLink(const char* name, const QString& text, QWidget* parent);

// A title drawn over its shadow: two labels of the same text, the shadow offset down and right.
// Both keep their own names, so each can be given its text.
struct ShadowTitle {
    QLabel* label = nullptr;
    QLabel* shadow = nullptr;
};
ShadowTitle NewShadowTitle(const char* name, const char* shadowName, const QString& text,
                           const QFont& font, unsigned colour, unsigned shadowColour, int offset,
                           QWidget* parent);
// Places the pair with the label's top-left corner at (x, y) and sizes both to their text.
void PlaceShadowTitle(const ShadowTitle& title, int x, int y, int offset);

// A 24 px title bar: a 16 × 16 icon and a bold title over its white shadow.
ShadowTitle FillTitleBar(GradientPanel& bar, const char* iconName, const QIcon& icon,
                         const char* name, const char* shadowName, const QString& text);
// A vertical layout without margins or spacing of its own; the widget's margins frame it.
QVBoxLayout* NewColumn(QWidget* widget);

// The gradient look of the navigation and the flat buttons: white at rest, the hover gradient
// under the mouse, pressed and when checked; the icon, then the text from the left; grey text
// while disabled. The button paints itself so.
void StyleNavigationButton(QAbstractButton& button);
// The close button of a coloured band: its text in bold white, without a frame at rest.
void StyleCloseButton(QToolButton& button);
// A flat button of the quick panel or the navigation column in that look.
QToolButton* NewToolButton(const char* name, const QString& hint, const QIcon& icon,
                           QWidget* parent);
QLabel* NewLabel(const char* name, const QString& text, QWidget* parent);

// The old controls' integer tag, kept as a property: timers and labels carry a count or an index.
int Tag(const QObject* object);
void SetTag(QObject* object, int tag);
