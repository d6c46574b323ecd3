#pragma once

#include <QString>
#include <QValidator>

#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QWidget;
class QPlainTextEdit;

// The one place where the window's texts meet the system's Windows-1250 bytes.

// Windows-1250 bytes as the window shows them.
QString FromCz(std::string_view win1250);
// A UTF-8 source literal as the window shows it.
QString Qz(const char* utf8);
// The window's text as Windows-1250 bytes; a character that Windows-1250 cannot hold becomes "?".
std::string ToCz(const QString& text);

// A hint (tooltip) that shows the text as it stands: a hint that Qt would take for markup, such as
// a service's text with tags or links, is escaped, so its tags show as typed and its links are
// dead.
QString PlainHint(const QString& text);

// Multi-line boxes hold line breaks as "\n"; the system counts and stores them as CR LF.
QString FromCzLines(std::string_view win1250);
std::string ToCzLines(const QString& text);
// Characters of a multi-line text as the system counts them (a line break counts two).
int CzLength(const QString& text);

// The text with every character that Windows-1250 cannot hold replaced by "?" (one "?" per
// character, also for characters outside the basic plane).
QString KeepWin1250(const QString& text);
bool IsWin1250(char32_t character);

// Replaces what Windows-1250 cannot hold as it is typed or pasted into a line edit.
class Win1250Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};

// Keeps the control's text within Windows-1250 as it enters, so what the user sees is what is
// counted, stored and sent.
void KeepWin1250(QLineEdit& edit);
void KeepWin1250(QComboBox& combo);
void KeepWin1250(QPlainTextEdit& edit);
// A one-line field of a dialog page, named and bounded, that keeps within Windows-1250.
QLineEdit* NewWin1250Edit(const char* name, int maxLength, QWidget* parent);
