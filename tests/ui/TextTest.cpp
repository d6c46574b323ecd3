#include "ui/Text.h"
#include "core/Win1250.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/hlavni.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowText, CzechTextsCrossBetweenTheWindowAndWindows1250Unchanged) {
    const char* utf8 = "Příliš žluťoučký kůň úpěl ďábelské ódy €";
    EXPECT_EQ(ToCz(Qz(utf8)), ToWin1250(utf8));
    EXPECT_EQ(FromCz(ToWin1250(utf8)), Qz(utf8));
}

TEST(WindowText, CharactersWindows1250CannotHoldBecomeQuestionMarks) {
    // One "?" per character, also for one outside the basic plane (two code units).
    EXPECT_EQ(KeepWin1250(Qz("ж€😀ý")), Qz("?€?ý"));
    EXPECT_EQ(ToCz(Qz("日本")), "??");
}

// Every byte shows as Qt's own windows-1250 codec shows it and comes back unchanged; a byte the
// code page leaves undefined shows as the control character of the same number.
TEST(WindowText, EveryByteShowsAsItsCharacterAndComesBackUnchanged) {
    QStringDecoder codec("windows-1250");
    ASSERT_TRUE(codec.isValid());
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        all += byte;
        const QString shown = FromCz(byte);
        EXPECT_EQ(shown, codec.decode(QByteArrayView(byte.data(), 1))) << "byte " << b;
        ASSERT_EQ(shown.size(), 1) << "byte " << b;
        const char32_t character = shown[0].unicode();
        const auto codePoint = Win1250ToCodePoint(static_cast<unsigned char>(b));
        EXPECT_EQ(character, codePoint.value_or(static_cast<char32_t>(b))) << "byte " << b;
        EXPECT_TRUE(IsWin1250(character)) << "byte " << b;
        EXPECT_EQ(ToCz(shown), byte);
    }
    EXPECT_EQ(ToCz(FromCz(all)), all);
}

TEST(WindowText, OnlyTheCharactersOfTheBytesGoOutAsThemselves) {
    int representable = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const QString text(QChar(static_cast<char16_t>(c)));
        const std::string bytes = ToCz(text);
        ASSERT_EQ(bytes.size(), 1u) << "U+" << std::hex << static_cast<unsigned long>(c);
        EXPECT_EQ(IsWin1250(c), FromCz(bytes) == text)
            << "U+" << std::hex << static_cast<unsigned long>(c);
        representable += IsWin1250(c) ? 1 : 0;
    }
    EXPECT_EQ(representable, 256);

    EXPECT_EQ(ToCz(Qz("ő€ж😀ý")), "\xF5\x80??\xFD");
    const QChar unpaired[] = {QChar(0xD83D), QLatin1Char('a'), QChar(0xDE00)};
    EXPECT_EQ(ToCz(QString(unpaired, 3)), "?a?");
    // Outside a multi-line text a paragraph separator is a character like any other.
    EXPECT_EQ(ToCz(QString(QChar::ParagraphSeparator)), "?");
}

TEST(WindowText, MultiLineTextsCountAndStoreLineBreaksAsCrLf) {
    EXPECT_EQ(ToCzLines(QStringLiteral("a\nb")), "a\r\nb");
    EXPECT_EQ(FromCzLines("a\r\nb"), QStringLiteral("a\nb"));
    EXPECT_EQ(CzLength(QStringLiteral("a\nb")), 4);
    EXPECT_EQ(CzLength(Qz("😀x")), 2);
}

// What is typed or pasted into a box whose text ends up in the system's texts.
TEST(WindowText, BoxesReplaceWhatWindows1250CannotHoldAsItIsTyped) {
    QLineEdit edit;
    KeepWin1250(edit);
    edit.insert(Qz("Ahoj ж€😀 ň"));
    EXPECT_EQ(edit.text(), Qz("Ahoj ?€? ň"));

    QComboBox combo;
    combo.setEditable(true);
    KeepWin1250(combo);
    Type(combo.lineEdit(), Qz("77ж"));
    EXPECT_EQ(combo.currentText(), Qz("77?"));

    QPlainTextEdit memo;
    KeepWin1250(memo);
    Type(&memo, Qz("řж"));
    memo.insertPlainText(Qz("\n😀ě"));
    EXPECT_EQ(memo.toPlainText(), Qz("ř?\n?ě"));
}

TEST(WindowText, MessageTextStopsAtItsLimitCountingLineBreaksAsTwo) {
    MessageTextEdit memo(nullptr);
    memo.setMaxLength(6);
    Type(&memo, QStringLiteral("abcd"));
    memo.insertPlainText(QStringLiteral("\nxyz")); // the break takes the last two places
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abcd\n"));
    Type(&memo, QStringLiteral("q"));
    EXPECT_EQ(CzLength(memo.toPlainText()), 6);

    // A text the program puts in may stand over a lowered limit; typing then adds nothing.
    memo.setMaxLength(20);
    memo.setPlainText(QStringLiteral("0123456789"));
    memo.setMaxLength(8);
    memo.moveCursor(QTextCursor::End);
    Type(&memo, QStringLiteral("x"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("0123456789"));
}

} // namespace
