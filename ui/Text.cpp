#include "ui/Text.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

constexpr const char* kCodePage = "windows-1250";

// Every character that one of the 256 bytes stands for. Bytes that the code page leaves
// undefined decode to the replacement character, which therefore never counts as representable.
const QSet<char32_t>& Representable() {
    static const QSet<char32_t> table = [] {
        QSet<char32_t> set;
        QStringDecoder decoder(kCodePage);
        for (int byte = 0; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QString decoded = decoder.decode(QByteArrayView(&c, 1));
            if (decoded.size() == 1 && decoded[0] != QChar::ReplacementCharacter)
                set.insert(decoded[0].unicode());
        }
        return set;
    }();
    return table;
}

} // namespace

QString FromCz(std::string_view win1250) {
    QStringDecoder decoder(kCodePage);
    return decoder.decode(QByteArrayView(win1250.data(), static_cast<qsizetype>(win1250.size())));
}

QString Qz(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string ToCz(const QString& text) {
    QStringEncoder encoder(kCodePage);
    const QByteArray bytes = encoder.encode(KeepWin1250(text));
    return bytes.toStdString();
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
    for (auto i = text.cbegin(); i != text.cend(); ++i) {
        if (i->isHighSurrogate() && i + 1 != text.cend() && (i + 1)->isLowSurrogate())
            ++i; // one character, shown and counted as one "?"
        const bool lineBreak = *i == QLatin1Char('\n') || *i == QChar::ParagraphSeparator;
        length += lineBreak ? 2 : 1;
    }
    return length;
}

bool IsWin1250(char32_t character) {
    return Representable().contains(character);
}

QString KeepWin1250(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (auto i = text.cbegin(); i != text.cend(); ++i) {
        char32_t character = i->unicode();
        if (i->isHighSurrogate() && i + 1 != text.cend() && (i + 1)->isLowSurrogate()) {
            character = QChar::surrogateToUcs4(*i, *(i + 1));
            ++i;
        }
        // The multi-line box's own paragraph separator stands for a line break.
        if (character == QChar::ParagraphSeparator || IsWin1250(character))
            kept.append(QChar(static_cast<char16_t>(character)));
        else
            kept.append(QLatin1Char('?'));
    }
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
