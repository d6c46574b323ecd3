#pragma once

#include <QColor>
#include <QWidget>

#include <array>

class IconView;
class QLabel;

// One panel of the status bar: a gradient, a text, an optional icon and, for clickable panels,
// the hover look and a click code.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    StatusPanel(const char* name, int clickCode, bool bold, const QIcon& icon, const QString& text,
                QWidget* parent);

    void SetText(const QString& text);
    QString Text() const;
    void SetHint(const QString& hint);
    void SetColours(unsigned start, unsigned end);
    void SetIconShown(bool shown);
    // The width the panel wants: fixed when set, else from its text and icon.
    int PreferredWidth() const;
    void SetFixedPanelWidth(int width);
    // Whether the panel takes part in the layout (the credit panel is hidden on the sign-in page).
    bool Shown() const { return shown_; }
    void setVisible(bool visible) override;
    // What a click does: the click code goes out.
    Q_INVOKABLE void Activate();

signals:
    void clicked(int clickCode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Place();
    void SetHover(bool hover);
    // Named by its text, or by its hint when it shows only an icon.
    void Rename();

    int clickCode_;
    QLabel* label_;
    IconView* icon_;
    QColor start_;
    QColor end_;
    int fixedWidth_ = -1;
    bool shown_ = true;
};

// The status bar along the bottom of the main window: nine panels laid out from the right edge
// leftwards, with the status text filling what is left.
class StatusBarView : public QWidget {
    Q_OBJECT
public:
    enum Panel {
        kConnection,
        kVersion,
        kNews,
        kSocial,
        kSupport,
        kCredit,
        kAccount,
        kConnectionText,
        kStatusText,
        kPanelCount
    };
    static constexpr int kPanelHeight = 24;

    explicit StatusBarView(QWidget* parent);
    StatusPanel* panel(int index) const { return panels_[static_cast<std::size_t>(index)]; }
    void Relayout();

signals:
    void panelClicked(int clickCode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<StatusPanel*, kPanelCount> panels_{};
};
