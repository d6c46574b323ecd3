/*
 * Carries the controller's requests to the Qt main window by control name. Each setter wraps its
 * work in a lambda that Apply runs at once on the window thread or posts there queued, and each
 * getter goes through Read, which makes a foreign thread wait until the window thread has
 * answered. Each lambda looks its control up with Find, tests the object against the kinds it
 * handles with qobject_cast, and acts on the first match; a name that finds nothing, or an object
 * of another kind, changes nothing. Text crosses over as the controller's byte strings, converted
 * with FromCz and ToCz.
 */
#include "ui/QtWindowPort.h"

#include "platform/Shell.h"
#include "ui/StatusBarView.h"
#include "ui/Text.h"
#include "ui/Widgets.h"
#include "ui/hlavni.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

namespace {

// The root is compared first because findChild searches only below it. findChild searches
// recursively, so a name used twice in one tree yields just one of those objects.
QObject* FindIn(QWidget& root, const QString& name) {
    if (root.objectName() == name)
        return &root;
    return root.findChild<QObject*>(name);
}

// The main window first: its names are the ones the controller uses. A dialog's controls come
// from the other top-level windows.
QObject* Find(TfrmMainDorin& window, const std::string& control) {
    // Walks live widgets, so it must run on the window thread.
    AssertWindowThread(window);
    const QString name = QString::fromStdString(control);
    if (QObject* found = FindIn(window, name))
        return found;
    // Working pages are built on demand. A name not found yet leads to building them once and
    // looking again, so a call that names a control on an unbuilt page still reaches it.
    if (!window.workingPagesBuilt()) {
        window.BuildWorkingPages();
        if (QObject* found = FindIn(window, name))
            return found;
    }
    // Returns nullptr when no window has the name. Every caller then does nothing, or returns its
    // empty value.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &window)
            if (QObject* found = FindIn(*top, name))
                return found;
    return nullptr;
}

// nullptr both when the name is unknown and when the object found is of another type.
template <typename T> T* FindAs(TfrmMainDorin& window, const std::string& control) {
    return qobject_cast<T*>(Find(window, control));
}

// A label placed by hand keeps the size of its old text unless it is sized anew.
void FitLabel(QLabel& label) {
    // A label counts as managed only if its parent's layout contains it; the layout sizes such
    // labels. Word-wrapped labels are left at their size as well.
    const QWidget* parent = label.parentWidget();
    const bool managed =
        parent != nullptr && parent->layout() != nullptr && parent->layout()->indexOf(&label) >= 0;
    if (!managed && !label.wordWrap())
        label.adjustSize();
}

// The QWidget branch comes last, so only a widget of none of the kinds above gets its window title
// set.
void SetControlText(QObject* object, const std::string& bytes) {
    const QString text = FromCz(bytes);
    if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(text);
        FitLabel(*label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        // A non-editable combo selects the item with exactly this text. findText gives -1 when
        // there is none, which leaves no current item.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
        // A plain-text memo is converted with FromCzLines rather than FromCz.
        memo->setPlainText(FromCzLines(bytes));
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(text);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(text);
    } else if (auto* tray = qobject_cast<QSystemTrayIcon*>(object)) {
        tray->setToolTip(text);
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setWindowTitle(text);
    }
}

std::string ControlText(QObject* object) {
    if (auto* label = qobject_cast<QLabel*>(object))
        return ToCz(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return ToCz(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return ToCz(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return ToCz(combo->currentText());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(object))
        return ToCzLines(memo->toPlainText());
    // A list gives its current item's text, or an empty string when no item is current.
    if (auto* list = qobject_cast<QListWidget*>(object))
        return list->currentItem() != nullptr ? ToCz(list->currentItem()->text()) : std::string();
    if (auto* action = qobject_cast<QAction*>(object))
        return ToCz(action->text());
    if (auto* menu = qobject_cast<QMenu*>(object))
        return ToCz(menu->title());
    if (auto* tray = qobject_cast<QSystemTrayIcon*>(object))
        return ToCz(tray->toolTip());
    if (auto* widget = qobject_cast<QWidget*>(object))
        return ToCz(widget->windowTitle());
    return {};
}

// Converted on the caller's thread, so the queued lambda carries ready QStrings.
QStringList ToItems(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        list.append(FromCz(item));
    return list;
}

// Only these two notice kinds get a hint; every other kind gets an empty one.
QString NoticeHint(int kind) {
    switch (kind) {
    case QtWindowPort::kNewVersionNotice:
        return Qz("Kliknutím otevřete domovskou www stránku programu");
    case QtWindowPort::kUpdateDownloadedNotice:
        return Qz("Kliknutím získáte více informací.");
    default:
        return {};
    }
}

} // namespace

// Goes through Apply, so a task from another thread is queued behind the changes posted before it.
void QtWindowPort::RunOnWindowThread(std::function<void()> task) {
    Apply([task = std::move(task)](TfrmMainDorin&) { task(); });
}

QtWindowPort::QtWindowPort(TfrmMainDorin& window) : window_(window) {
    // The window is the connection's context, so the flag is set on the window thread. Read tests
    // it on other threads, hence the atomic.
    QObject::connect(&window, &TfrmMainDorin::windowClosed, &window, [this] { closed_ = true; });
}

template <typename Change> void QtWindowPort::Apply(Change change) {
    TfrmMainDorin* window = &window_;
    // On the window thread the change runs before Apply returns, so the caller sees its effect at
    // once.
    if (QThread::currentThread() == window->thread()) {
        change(*window);
        return;
    }
    // Queued events from one thread to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(
        window,
        [window, change = std::move(change)]() mutable {
            // The change was moved into the queued lambda, so its captured values outlive the
            // caller's frame.
            AssertWindowThread(*window);
            change(*window);
        },
        Qt::QueuedConnection);
}

// Result must be default-constructible: Result{} is what a foreign thread gets once the window is
// gone.
template <typename Result, typename Query> Result QtWindowPort::Read(Query query) {
    TfrmMainDorin* window = &window_;
    if (QThread::currentThread() == window->thread())
        return query(*window);
    Result result{};
    // After windowClosed, or while the application is closing down, the window thread would not
    // answer and a blocking call would wait for ever, so the empty result comes back at once.
    if (closed_ || QCoreApplication::closingDown())
        return result;
    // BlockingQueuedConnection holds the caller until the query has run, so capturing query and
    // result by reference stays valid for the lambda's whole run.
    QMetaObject::invokeMethod(
        window, [window, &query, &result] { result = query(*window); },
        Qt::BlockingQueuedConnection);
    return result;
}

void QtWindowPort::SelectPage(const std::string& pageControl, const std::string& page) {
    Apply([pageControl, page](TfrmMainDorin& w) {
        auto* pages = FindAs<QStackedWidget>(w, pageControl);
        if (pages == nullptr)
            return;
        const QString name = QString::fromStdString(page);
        // The desktop's own page stack goes through the window's SelectPage. Other stacks switch
        // only to a direct child with that object name; an unknown name changes nothing.
        if (pages == w.gDesk) {
            w.SelectPage(name); // which builds the page first
            return;
        }
        if (QWidget* target = pages->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
            pages->setCurrentWidget(target);
    });
}

void QtWindowPort::SetText(const std::string& control, const std::string& text) {
    Apply([control, text](TfrmMainDorin& w) { SetControlText(Find(w, control), text); });
}

std::string QtWindowPort::Text(const std::string& control) {
    return Read<std::string>([control](TfrmMainDorin& w) { return ControlText(Find(w, control)); });
}

void QtWindowPort::SetEnabled(const std::string& control, bool enabled) {
    Apply([control, enabled](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setEnabled(enabled);
        else if (auto* action = qobject_cast<QAction*>(object))
            action->setEnabled(enabled);
    });
}

void QtWindowPort::SetVisible(const std::string& control, bool visible) {
    Apply([control, visible](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setVisible(visible);
        else if (auto* action = qobject_cast<QAction*>(object))
            action->setVisible(visible);
        else if (auto* tray = qobject_cast<QSystemTrayIcon*>(object))
            tray->setVisible(visible);
    });
}

void QtWindowPort::SetTextColour(const std::string& control, unsigned colour) {
    Apply([control, colour](TfrmMainDorin& w) {
        auto* widget = FindAs<QWidget>(w, control);
        if (widget == nullptr)
            return;
        QPalette palette = widget->palette();
        // Sets all three text roles, so a label, an edit or a button takes the colour alike.
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, Rgb(colour));
        widget->setPalette(palette);
    });
}

void QtWindowPort::SetItems(const std::string& control, const std::vector<std::string>& items) {
    Apply([control, list = ToItems(items)](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* combo = qobject_cast<QComboBox*>(object)) {
            // The current text is read before clear(), which leaves the combo without a current
            // item.
            const QString typed = combo->currentText();
            combo->clear();
            combo->addItems(list);
            if (combo->isEditable())
                combo->setEditText(typed); // the items are a history; the typed text stays
        } else if (auto* listWidget = qobject_cast<QListWidget*>(object)) {
            listWidget->clear();
            listWidget->addItems(list);
        }
    });
}

void QtWindowPort::SetSelection(const std::string& control, int index) {
    Apply([control, index](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* combo = qobject_cast<QComboBox*>(object)) {
            // An index at or past the end selects nothing: index 5 in a three-item combo becomes
            // -1. A page stack gets the index unchanged.
            combo->setCurrentIndex(index < combo->count() ? index : -1);
        } else if (auto* list = qobject_cast<QListWidget*>(object)) {
            list->setCurrentRow(index < list->count() ? index : -1);
            // Clears any selection that remains when no row is current.
            if (list->currentRow() < 0)
                list->clearSelection();
        } else if (auto* pages = qobject_cast<QStackedWidget*>(object)) {
            pages->setCurrentIndex(index);
        }
    });
}

// Returns -1 for a control that is not a combo, list or stack. From another thread after the
// window has closed, Read's empty result is 0.
int QtWindowPort::Selection(const std::string& control) {
    return Read<int>([control](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* combo = qobject_cast<QComboBox*>(object))
            return combo->currentIndex();
        if (auto* list = qobject_cast<QListWidget*>(object))
            return list->currentRow();
        if (auto* pages = qobject_cast<QStackedWidget*>(object))
            return pages->currentIndex();
        return -1;
    });
}

// Only buttons and actions can be checked; Checked reads false for any other control.
void QtWindowPort::SetChecked(const std::string& control, bool checked) {
    Apply([control, checked](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            button->setChecked(checked);
        else if (auto* action = qobject_cast<QAction*>(object))
            action->setChecked(checked);
    });
}

bool QtWindowPort::Checked(const std::string& control) {
    return Read<bool>([control](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return button->isChecked();
        if (auto* action = qobject_cast<QAction*>(object))
            return action->isChecked();
        return false;
    });
}

void QtWindowPort::AddProgressLine(const std::string& line) {
    Apply([text = FromCz(line)](TfrmMainDorin& w) { w.AddProgressLine(text); });
}

// Builds the working pages first, so list1Stav exists when it is cleared.
void QtWindowPort::ClearProgressLines() {
    Apply([](TfrmMainDorin& w) {
        w.BuildWorkingPages();
        w.list1Stav->clear();
    });
}

// Text and hint are converted on the caller's thread. The panel number is checked on the window
// thread, and one out of range is ignored.
void QtWindowPort::SetStatusPanel(int panel, const std::string& text, const std::string& hint) {
    Apply([panel, text = FromCz(text), hint = FromCz(hint)](TfrmMainDorin& w) {
        if (panel < 0 || panel >= StatusBarView::kPanelCount)
            return;
        w.statusView->panel(panel)->SetText(text);
        w.statusView->panel(panel)->SetHint(hint);
    });
}

void QtWindowPort::SetConnectionIndicator(unsigned gradientStart, unsigned gradientEnd,
                                          const std::string& hint) {
    Apply([gradientStart, gradientEnd, hint = FromCz(hint)](TfrmMainDorin& w) {
        StatusPanel* panel = w.statusView->panel(StatusBarView::kConnection);
        // The two colours become the panel's top-to-bottom gradient.
        panel->SetColours(gradientStart, gradientEnd);
        panel->SetHint(hint);
    });
}

void QtWindowPort::QueueNotice(const std::string& text, int kind) {
    Apply([text = FromCz(text), kind](TfrmMainDorin& w) {
        // The hint shown with the notice depends on its kind, through NoticeHint.
        w.QueueNotice(text, NoticeHint(kind), kind);
    });
}

// Only emits the window's signal; whatever is connected to it plays the sound.
void QtWindowPort::RequestSound(int sound) {
    Apply([sound](TfrmMainDorin& w) { emit w.soundRequested(sound); });
}

void QtWindowPort::ShowApplication() {
    Apply([](TfrmMainDorin& w) { w.ShowApplication(); });
}

void QtWindowPort::OpenDialogPage(const std::string& page) {
    Apply([name = QString::fromStdString(page)](TfrmMainDorin& w) { w.UniDialog(name, 0); });
}

// The new instance waits for this one's lock, which is released when this one has ended.
void QtWindowPort::RestartProgram(const std::string& argument) {
    Apply([argument](TfrmMainDorin& w) {
        // The new process is started first, with the argument as its only parameter, and this one
        // exits after.
        platform::StartProgram(QCoreApplication::applicationFilePath().toStdString(), {argument});
        w.ExitProgram();
    });
}

void QtWindowPort::SetFocus(const std::string& control) {
    Apply([control](TfrmMainDorin& w) {
        if (auto* widget = FindAs<QWidget>(w, control))
            widget->setFocus();
    });
}

void QtWindowPort::SetMaxLength(const std::string& control, int length) {
    Apply([control, length](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        // MessageTextEdit is tested before QLineEdit. A combo is limited only when it has a line
        // edit, that is, when it is editable. MaxLength reads 0 for any other control.
        if (auto* memo = qobject_cast<MessageTextEdit*>(object))
            memo->setMaxLength(length);
        else if (auto* edit = qobject_cast<QLineEdit*>(object))
            edit->setMaxLength(length);
        else if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->lineEdit())
            combo->lineEdit()->setMaxLength(length);
    });
}

int QtWindowPort::MaxLength(const std::string& control) {
    return Read<int>([control](TfrmMainDorin& w) {
        QObject* object = Find(w, control);
        if (auto* memo = qobject_cast<MessageTextEdit*>(object))
            return memo->maxLength();
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            return edit->maxLength();
        if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->lineEdit())
            return combo->lineEdit()->maxLength();
        return 0;
    });
}

void QtWindowPort::StartTimer(const std::string& timer, int intervalMs, int tag) {
    Apply([timer, intervalMs, tag](TfrmMainDorin& w) {
        if (auto* t = FindAs<QTimer>(w, timer)) {
            // Interval and tag are set before start(). start() restarts a running timer, so a
            // repeated call begins the countdown again.
            t->setInterval(intervalMs);
            SetTag(t, tag);
            t->start();
        }
    });
}

void QtWindowPort::StopTimer(const std::string& timer) {
    Apply([timer](TfrmMainDorin& w) {
        if (auto* t = FindAs<QTimer>(w, timer))
            t->stop();
    });
}

void QtWindowPort::ShowLoginShape() {
    Apply([](TfrmMainDorin& w) { w.ShowLoginShape(); });
}

void QtWindowPort::ShowWorkingShape() {
    Apply([](TfrmMainDorin& w) { w.ShowWorkingShape(); });
}

void QtWindowPort::SetBusyCursor(bool busy) {
    Apply([busy](TfrmMainDorin& w) { w.SetBusyCursor(busy); });
}
