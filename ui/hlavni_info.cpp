// The main window's information bar: the queue of notices, one per kind, and the slide-in.
#include "ui/hlavni.h"

#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Full height of the open bar; each animation step adds 5 pixels, so six steps from 0 give 5, 10,
// 15, 20, 25 and then 29.
constexpr int kInfoBarHeight = 29;

// The bar's contents while it is closed (no height) are hidden: Tab does not reach its link and
// close button, and a screen reader does not read them.
class HideContentsWhenClosed : public QObject {
public:
    // Parented to the bar, so the filter lives and dies with it.
    HideContentsWhenClosed(QWidget& bar, QWidget& contents) : QObject(&bar), contents_(contents) {
        bar.installEventFilter(this);
    }

protected:
    // Returns the base result, so the resize still reaches the bar.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            contents_.setVisible(static_cast<QWidget*>(watched)->height() > 0);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& contents_;
};

} // namespace

// The bar starts closed at height 0; the 24-pixel strip sits at the top of the 29-pixel bar with a
// stretch below, and starts hidden because no resize has come yet.
void TfrmMainDorin::BuildInfoBar(QWidget* parent) {
    pInfo = new QWidget(parent);
    pInfo->setObjectName(QStringLiteral("pInfo"));
    pInfo->setFixedHeight(0);
    SetTag(pInfo, -1);
    auto* layout = new QVBoxLayout(pInfo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pInfo0 = new GradientPanel("pInfo0", 0x316AC5, 0x024283, pInfo);
    pInfo0->setFixedHeight(24);
    pInfo0->hide();
    new HideContentsWhenClosed(*pInfo, *pInfo0);
    layout->addWidget(pInfo0);
    layout->addStretch();
    auto* row = new QHBoxLayout(pInfo0);
    row->setContentsMargins(4, 0, 1, 0);
    imgInfo = new IconView(style()->standardIcon(QStyle::SP_MessageBoxInformation), pInfo0);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    imgInfo->setFixedSize(16, 16);
    MarkDecorative(*imgInfo);
    labelInfo = new LinkLabel("labelInfo", QString(), {0xFFFFFF, false}, {0xFFFF00, true}, pInfo0);
    // labelInfo's tag holds the index in notices_ of the notice on show, -1 when none is shown.
    SetTag(labelInfo, -1);
    btnInfoZavrit = new QToolButton(pInfo0);
    btnInfoZavrit->setObjectName(QStringLiteral("btnInfoZavrit"));
    btnInfoZavrit->setText(Qz("×"));
    btnInfoZavrit->setToolTip(Qz("Zavřít informační pruh"));
    btnInfoZavrit->setAccessibleName(btnInfoZavrit->toolTip());
    StyleCloseButton(*btnInfoZavrit);
    row->addWidget(imgInfo);
    row->addWidget(labelInfo, 1);
    row->addWidget(btnInfoZavrit);
    parent->layout()->addWidget(pInfo);

    // A stale or negative index is ignored; otherwise the notice's kind is reported and the notice
    // removed.
    connect(labelInfo, &LinkLabel::clicked, this, [this] {
        const int shown = Tag(labelInfo);
        if (shown < 0 || shown >= static_cast<int>(notices_.size()))
            return;
        emit noticeClicked(notices_[static_cast<std::size_t>(shown)].kind);
        RemoveShownNotice();
    });
    connect(btnInfoZavrit, &QToolButton::clicked, this, [this] {
        // The close button shuts the bar at once instead of sliding it.
        pInfo->setFixedHeight(0);
        SetTag(pInfo, -1);
        RemoveShownNotice();
    });
}

// Keeps one notice per kind: a kind already queued keeps its first text, hint and time and only
// its index is armed. With kinds [3, 7], queuing kind 7 arms index 1 and adds nothing.
void TfrmMainDorin::QueueNotice(const QString& text, const QString& hint, int kind) {
    AssertWindowThread(*this);
    int index = -1;
    for (std::size_t i = 0; i < notices_.size(); ++i)
        if (notices_[i].kind == kind)
            index = static_cast<int>(i);
    if (index < 0) {
        notices_.push_back({text, hint, kind, QDateTime::currentSecsSinceEpoch()});
        index = static_cast<int>(notices_.size()) - 1;
    }
    // The timer's tag passes the index to OnInfoTick; start restarts a timer already running.
    SetTag(timerInfoPruh, index);
    timerInfoPruh->start();
}

void TfrmMainDorin::OnInfoTick() {
    timerInfoPruh->stop();
    int shown = Tag(timerInfoPruh);
    // Reset to 0, so a later tick with no index set shows the first notice.
    SetTag(timerInfoPruh, 0);
    // Tag -2 asks for the newest notice by time added; on equal times the earlier one wins because
    // the comparison is strict.
    if (shown == -2) {
        shown = -1;
        for (std::size_t i = 0; i < notices_.size(); ++i)
            if (shown < 0 || notices_[i].added > notices_[static_cast<std::size_t>(shown)].added)
                shown = static_cast<int>(i);
    }
    if (shown < 0 || shown >= static_cast<int>(notices_.size()))
        return;
    const Notice& notice = notices_[static_cast<std::size_t>(shown)];
    SetTag(labelInfo, shown);
    labelInfo->setText(notice.text);
    labelInfo->setToolTip(PlainHint(notice.hint));
    emit soundRequested(0);
    // The slide runs from step 1; OnAnimationTick stops it after step 6.
    slideStep_ = 1;
    timerAnimace->start();
}

void TfrmMainDorin::OnAnimationTick() {
    if (slideStep_ < 1 || slideStep_ > 6) {
        timerAnimace->stop();
        return;
    }
    pInfo->setFixedHeight(qMin(pInfo->height() + 5, kInfoBarHeight));
    // After step 6 the step becomes 0, and the next tick stops the timer.
    slideStep_ = slideStep_ == 6 ? 0 : slideStep_ + 1;
}

void TfrmMainDorin::ForgetNotices() {
    AssertWindowThread(*this);
    slideStep_ = 0;
    timerAnimace->stop();
    timerInfoPruh->stop();
    notices_.clear();
    pInfo->setFixedHeight(0);
    SetTag(pInfo, -1);
    SetTag(labelInfo, -1);
    SetTag(timerInfoPruh, 0);
    labelInfo->clear();
    labelInfo->setToolTip(QString());
}

// Does nothing when no notice is on show.
void TfrmMainDorin::RemoveShownNotice() {
    const int shown = Tag(labelInfo);
    if (shown < 0)
        return;
    // A slide still running would open the closed bar again with nothing in it.
    slideStep_ = 0;
    timerAnimace->stop();
    pInfo->setFixedHeight(0);
    // Erasing shifts the later notices down one index; the -2 tag then makes the next tick pick
    // the newest notice left, and an empty queue shows nothing.
    if (shown < static_cast<int>(notices_.size()))
        notices_.erase(notices_.begin() + shown);
    SetTag(labelInfo, -1);
    labelInfo->clear();
    labelInfo->setToolTip(QString());
    SetTag(timerInfoPruh, -2);
    timerInfoPruh->start();
}
