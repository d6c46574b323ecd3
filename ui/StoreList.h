#pragma once

#include "app/ListRows.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class QMenu;
class QToolButton;

// The owner-drawn lists of the address book and archive pages: a model over the page's rows, a
// delegate that paints a row's two lines, and a list view with the pages' mouse and key rules.
class StoreListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, OperatorRole };
    enum class Kind { Contacts, Messages };
    // A row as the list draws it.
    struct Lines {
        QString title;
        QString detail;       // a message's with its date and time before the text
        QString operatorText; // in brackets
        std::int32_t prefixIndex = 0;
        std::int32_t gateId = 0;
    };

    StoreListModel(Kind kind, QObject* parent);
    Kind kind() const { return kind_; }
    // Narrows the new rows by the search text kept; message rows take the archive's lock for it.
    void SetRows(ListRows rows);
    void SetFilter(const QString& text);
    const ListRows& rows() const { return rows_; }
    Lines LinesOf(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the first line; DetailRole: the second line as drawn; OperatorRole: "(operator)".
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString DetailLine(const ListRows::Texts& texts) const;

    Kind kind_;
    ListRows rows_;
};

class StoreRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    StoreRowDelegate(QListView& view, int rowHeight);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListView& view_;
    int rowHeight_;
};

class StoreListView : public QListView {
    Q_OBJECT
public:
    StoreListView(const char* name, int rowHeight, StoreListModel::Kind kind, QWidget* parent);
    StoreListModel& rows() { return *model_; }
    int CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    void SetCurrentRow(int row);

signals:
    // A mouse button went down on a row (-1: below the rows).
    void rowPressed(int row, Qt::MouseButton button, QPoint globalPosition);
    void rowDoubleClicked();
    void enterPressed();
    void deletePressed();
    // The current row changed by any means (-1: none).
    void currentRowChanged(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    StoreListModel* model_;
};

// A flat toolbar button of a list page.
QToolButton* NewPageButton(const char* name, const char* caption, QWidget* parent);
QAction* NewMenuItem(QMenu& menu, const char* name, const char* caption);
// The list framed in 1 px (#7F9DB9) inside a 4 px margin of body.
void PlaceFramedList(QWidget& body, QWidget& list);
