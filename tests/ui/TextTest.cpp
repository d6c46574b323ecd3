#include "ui/Text.h"
#include "core/Win1250.h"
#include "tests/ui/GuiTestSupport.h"
#include "ui/hlavni.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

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
