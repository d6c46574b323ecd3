/*
 * Shows the address book's contacts and the archive's messages as owner-drawn two-line rows.
 * StoreListModel holds a ListRows and turns its Windows-1250 texts into Qt strings on demand.
 * StoreRowDelegate asks the model for a row's Lines on every paint and draws the title, the detail
 * and the bracketed operator text itself. StoreListView joins model and delegate, takes over the
 * mouse and key handling, and reports every change of the current row, a reset included, through
 * currentRowChanged. A tag on the view, 0 or 1, records whether a mouse button is down, and mouse
 * moves read it.
 */
#include "ui/StoreList.h"

#include "ui/Text.h"
#include "ui/Widgets.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// This colour also draws the separator line under every row; kActiveSelection marks the current
// row only while the view has focus.
constexpr unsigned kInactiveSelection = 0xEFEBD7;
constexpr unsigned kActiveSelection = 0x316AC5;

// Date and time in the system's short locale formats, joined by " | "; this leads a message's
// detail line.
QString SentAtText(const TNTime& time) {
    const QLocale locale = QLocale::system();
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    return locale.toString(date, QLocale::ShortFormat) + QStringLiteral(" | ") +
           locale.toString(clock, QLocale::ShortFormat);
}

// The bracketed operator text: the gate's colour on a plain row of a Czech number; otherwise the
// row's text colour (white on the focused selection). White on a plain or unfocused row would sit
// on a light background and could not be read.
QColor OperatorColour(const StoreListModel::Lines& row, bool marked, const QColor& text) {
    // Only unmarked rows with prefixIndex 0 get a gate colour, and only for gates 1 to 3; any
    // other gate or prefix, and every marked row, falls through to the text colour passed in.
    if (!marked && row.prefixIndex == 0) {
        switch (row.gateId) {
        case 1:
            return Qt::red;
        case 2:
            return Rgb(0x0000FF);
        case 3:
            return Rgb(0x800080);
        default:
            break;
        }
    }
    return text;
}

// y is the top of the text: drawText takes the baseline, so the font's ascent is added. With
// r.top() + 4, the title's top edge sits 4 px below the row's top.
void DrawAt(QPainter& painter, int x, int y, int points, const QString& text) {
    painter.setFont(UiFont("Arial", points));
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
}

QString OperatorLine(const ListRows::Texts& texts) {
    return QLatin1Char('(') + FromCz(texts.operatorText.view()) + QLatin1Char(')');
}

// Measures with the same font that DrawAt sets, so an operator text placed after a measured line
// starts just past its end.
int WidthOf(const QString& text, int points) {
    return QFontMetrics(UiFont("Arial", points)).horizontalAdvance(text);
}

} // namespace

StoreListModel::StoreListModel(Kind kind, QObject* parent)
    : QAbstractListModel(parent), kind_(kind) {}

// The filter is read before the move, which replaces rows_ with the new set. Reapplying it keeps
// the user's search across reloads, and an empty filter leaves the new rows unfiltered. The reset
// makes views drop their indexes, and the view reports it as currentRowChanged(-1).
void StoreListModel::SetRows(ListRows rows) {
    beginResetModel();
    const std::string filter = rows_.filter();
    rows_ = std::move(rows);
    if (!filter.empty())
        rows_.Filter(filter);
    endResetModel();
}

// The search text is converted to Windows-1250 first, so a character it cannot hold becomes "?"
// before it reaches the rows.
void StoreListModel::SetFilter(const QString& text) {
    beginResetModel();
    rows_.Filter(ToCz(text));
    endResetModel();
}

int StoreListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : rows_.count();
}

QString StoreListModel::DetailLine(const ListRows::Texts& texts) const {
    const QString detail = FromCz(texts.detail.view());
    return kind_ == Kind::Messages ? SentAtText(texts.sentAt) + QStringLiteral("   ") + detail
                                   : detail;
}

StoreListModel::Lines StoreListModel::LinesOf(int row) const {
    const ListRows::Texts texts = rows_.TextsOf(row);
    return {FromCz(texts.title.view()), DetailLine(texts), OperatorLine(texts), texts.prefixIndex,
            texts.gateId};
}

// A row outside the current, possibly filtered, set and any unknown role give an empty QVariant.
// The texts are built afresh on each call.
QVariant StoreListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !rows_.IsRow(index.row()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FromCz(rows_.TitleOf(index.row()).view());
    case DetailRole:
        return DetailLine(rows_.TextsOf(index.row()));
    case OperatorRole:
        return OperatorLine(rows_.TextsOf(index.row()));
    default:
        return {};
    }
}

StoreRowDelegate::StoreRowDelegate(QListView& view, int rowHeight)
    : QStyledItemDelegate(&view), view_(view), rowHeight_(rowHeight) {}

// Every row has the view's width and the fixed height given at construction, which matches the
// uniform item sizes the view sets.
QSize StoreRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight_};
}

void StoreRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QRect r = option.rect;
    // A row counts as marked when it is selected or merely current.
    const bool marked =
        (option.state & QStyle::State_Selected) != 0 || index == view_.currentIndex();
    QColor background = option.palette.base().color();
    QColor text = option.palette.text().color();
    if (marked) {
        // Without focus, a marked row keeps the light selection colour and the normal text colour;
        // white text is used only on the focused colour, where it can be read.
        background = Rgb(view_.hasFocus() ? kActiveSelection : kInactiveSelection);
        if (view_.hasFocus())
            text = Qt::white;
    }
    painter->save();
    painter->setPen(background);
    painter->fillRect(r, background);
    const auto* model = static_cast<const StoreListModel*>(index.model());
    // An index past the rows, for instance after a filter, paints only the background and the
    // separator.
    if (model->rows().IsRow(index.row())) {
        // The row's texts are made here, once per painting: the model keeps none of them.
        const StoreListModel::Lines lines = model->LinesOf(index.row());
        const QColor operatorColour = OperatorColour(lines, marked, text);
        painter->setPen(text);
        DrawAt(*painter, r.left() + 6, r.top() + 4, 12, lines.title);
        // Contacts put the operator text 14 px past the end of the detail line. Messages put it 12
        // px past the end of the title and 4 px lower. For a title 100 px wide, the operator text
        // starts at r.left() + 112.
        if (model->kind() == StoreListModel::Kind::Contacts) {
            DrawAt(*painter, r.left() + 8, r.top() + 25, 10, lines.detail);
            painter->setPen(operatorColour);
            DrawAt(*painter, r.left() + WidthOf(lines.detail, 10) + 14, r.top() + 26, 8,
                   lines.operatorText);
        } else {
            DrawAt(*painter, r.left() + 8, r.top() + 26, 10, lines.detail);
            painter->setPen(operatorColour);
            DrawAt(*painter, r.left() + WidthOf(lines.title, 12) + 12, r.top() + 8, 8,
                   lines.operatorText);
        }
    }
    painter->setPen(Rgb(kInactiveSelection));
    // The separator starts at x 0 rather than r.left() and spans the row's width.
    painter->drawLine(0, r.bottom(), r.width() - 1, r.bottom());
    painter->restore();
}

StoreListView::StoreListView(const char* name, int rowHeight, StoreListModel::Kind kind,
                             QWidget* parent)
    : QListView(parent), model_(new StoreListModel(kind, this)) {
    setObjectName(QString::fromLatin1(name));
    setModel(model_);
    setItemDelegate(new StoreRowDelegate(*this, rowHeight));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
    // Tag 0: no mouse button is down on the list.
    SetTag(this, 0);
    // A reset of the rows is reported as no current row, in addition to the selection model's own
    // current-row changes.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { emit currentRowChanged(-1); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                emit currentRowChanged(current.isValid() ? current.row() : -1);
            });
}

void StoreListView::SetCurrentRow(int row) {
    // An out-of-range row, -1 included, clears the selection and reports no current row. A valid
    // row becomes current, currentChanged reports it, and it is scrolled into view.
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clear();
        emit currentRowChanged(-1);
        return;
    }
    setCurrentIndex(model_->index(row));
    scrollTo(currentIndex());
}

// The base press handler is never called, so Qt's own selection, dragging and rubber band do not
// run; SetCurrentRow picks the row instead. On an empty list a press only sets the tag, with no
// focus change and no signal.
void StoreListView::mousePressEvent(QMouseEvent* event) {
    SetTag(this, 1);
    if (model_->rowCount() == 0)
        return;
    const QModelIndex under = indexAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (under.isValid())
        SetCurrentRow(under.row());
    else
        SetCurrentRow(-1);
    viewport()->update();
    // Sent for every button, and with -1 for a press below the rows.
    emit rowPressed(under.isValid() ? under.row() : -1, event->button(),
                    event->globalPosition().toPoint());
}

// Repaints only while a button is held (tag 1). The base handler is not called, so dragging does
// not move the selection.
void StoreListView::mouseMoveEvent(QMouseEvent*) {
    if (Tag(this) == 1)
        viewport()->update();
}

void StoreListView::mouseReleaseEvent(QMouseEvent*) {
    SetTag(this, 0);
}

void StoreListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click selects like the first.
    mousePressEvent(event);
    emit rowDoubleClicked();
}

// Return, Enter and Delete are taken here and never reach QListView; every other key, arrows
// included, keeps its default handling.
void StoreListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit enterPressed();
        return;
    case Qt::Key_Delete:
        emit deletePressed();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void StoreListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // The marked row's colours depend on focus, so the rows are repainted when focus leaves.
    viewport()->update();
}

QToolButton* NewPageButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(Qz(caption));
    button->setAutoRaise(true);
    button->setFont(UiFont("Arial", 8));
    return button;
}

QAction* NewMenuItem(QMenu& menu, const char* name, const char* caption) {
    QAction* action = menu.addAction(Qz(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The list framed in 1 px inside a 4 px margin.
void PlaceFramedList(QWidget& body, QWidget& list) {
    // The list is reparented into the white frame and fills the frame's column. body gets a new
    // layout here, so it must not already have one.
    auto* frame = new ColourPanel("", 0xFFFFFF, &body);
    frame->SetBorder(1, 0x7F9DB9);
    list.setParent(frame);
    NewColumn(frame)->addWidget(&list);
    auto* column = new QVBoxLayout(&body);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(frame);
}
