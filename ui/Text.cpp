#include "ui/Text.h"

#include "core/Win1250.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <optional>

namespace {

// The window shows a byte that the code page leaves undefined as the control character of the
// same number, as Windows does, so that the byte comes back unchanged when the text is stored.
char16_t CharacterOfByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return static_cast<char16_t>(Win1250ToCodePoint(value).value_or(value));
}

std::optional<unsigned char> ByteOfCharacter(char32_t character) {
    if (const auto byte = CodePointToWin1250(character))
        return byte;
    const bool undefinedByte =
        character <= 0xFF && !Win1250ToCodePoint(static_cast<unsigned char>(character));
    if (undefinedByte)
        return static_cast<unsigned char>(character);
    return std::nullopt;
}

// Calls `visit` with every character of the text: a surrogate pair is one character, and so is a
// surrogate without its pair.
template <typename Visit> void ForEachCharacter(const QString& text, Visit visit) {
    for (auto i = text.cbegin(); i != text.cend(); ++i) {
        char32_t character = i->unicode();
        if (i->isHighSurrogate() && i + 1 != text.cend() && (i + 1)->isLowSurrogate()) {
            character = QChar::surrogateToUcs4(*i, *(i + 1));
            ++i;
        }
        visit(character);
    }
}

bool IsLineBreak(char32_t character) {
    return character == U'\n' || character == QChar::ParagraphSeparator;
}

} // namespace

QString FromCz(std::string_view win1250) {
    QString text(static_cast<qsizetype>(win1250.size()), Qt::Uninitialized);
    std::transform(win1250.begin(), win1250.end(), text.data(),
                   [](char byte) { return QChar(CharacterOfByte(byte)); });
    return text;
}

QString Qz(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string ToCz(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    ForEachCharacter(text, [&bytes](char32_t character) {
        bytes.push_back(static_cast<char>(ByteOfCharacter(character).value_or('?')));
    });
    return bytes;
}

QString PlainHint(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Spaces kept as they are, so the hint breaks its lines where the text does, as a plain one.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString FromCzLines(std::string_view win1250) {
    QString text = FromCz(win1250);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::string ToCzLines(const QString& text) {
    QString lines = text;
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return ToCz(lines);
}

int CzLength(const QString& text) {
    int length = 0;
    // A character outside the basic plane is shown and counted as one "?".
    ForEachCharacter(text,
                     [&length](char32_t character) { length += IsLineBreak(character) ? 2 : 1; });
    return length;
}

bool IsWin1250(char32_t character) {
    return ByteOfCharacter(character).has_value();
}

QString KeepWin1250(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    ForEachCharacter(text, [&kept](char32_t character) {
        // The multi-line box's own paragraph separator stands for a line break.
        if (character == QChar::ParagraphSeparator || IsWin1250(character))
            kept.append(QChar(static_cast<char16_t>(character)));
        else
            kept.append(QLatin1Char('?'));
    });
    return kept;
}

QValidator::State Win1250Validator::validate(QString& input, int& position) const {
    // Replacing one character by one "?" keeps the caret where it was, except after a character
    // outside the basic plane, which shrinks from two code units to one.
    const QString before = input.left(position);
    input = KeepWin1250(input);
    position = static_cast<int>(KeepWin1250(before).size());
    return Acceptable;
}

void Win1250Validator::fixup(QString& input) const {
    input = KeepWin1250(input);
}

void KeepWin1250(QLineEdit& edit) {
    edit.setValidator(new Win1250Validator(&edit)); // owned by the edit
}

QLineEdit* NewWin1250Edit(const char* name, int maxLength, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    KeepWin1250(*edit);
    return edit;
}

void KeepWin1250(QComboBox& combo) {
    combo.setValidator(new Win1250Validator(&combo)); // owned by the combo box
}

void KeepWin1250(QPlainTextEdit& edit) {
    QTextDocument* document = edit.document();
    QObject::connect(document, &QTextDocument::contentsChange, &edit,
                     [document](int position, int /*removed*/, int added) {
                         if (added <= 0)
                             return;
                         const int end = qMin(position + added, document->characterCount() - 1);
                         if (end <= position)
                             return;
                         QTextCursor cursor(document);
                         cursor.setPosition(position);
                         cursor.setPosition(end, QTextCursor::KeepAnchor);
                         const QString inserted = cursor.selection().toPlainText();
                         const QString kept = KeepWin1250(inserted);
                         if (kept == inserted)
                             return;
                         // The replacement is part of the same edit: one undo step takes both.
                         cursor.joinPreviousEditBlock();
                         cursor.insertText(kept);
                         cursor.endEditBlock();
                     });
}
