/*
 * Tests of TNOdesilanaZprava. The first group covers Build: it reads the compose controls through
 * the recording port, refuses with one error box naming the first failed check, cleans and writes
 * back the number, and picks up the contact name, the after-send flags and the account. It must
 * also leave import-mode text unchecked. Further groups cover SenderFromSettings, the counter's
 * message count, characters left and price, a new text with the signature, the recipient caption,
 * and progress lines. A progress line must reach the list, the in-memory log and the log file in
 * one order, even from two threads.
 */
#include "tests/sending/SendingTestSupport.h"
#include "tests/support/RecordedMessages.h"

#include "core/Win1250.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Z = TNOdesilanaZprava;

class BuildTest : public ::testing::Test {
protected:
    // Sets the controls directly, in Windows-1250, rather than scripting answers as
    // SendCommandWorld::Compose does.
    void Compose(const std::string& recipient, int gatePosition, const std::string& text) {
        w.port.SetText(Z::kRecipientBox, ToWin1250(recipient));
        w.port.SetSelection(Z::kGateBox, gatePosition);
        w.port.SetText(Z::kTextBox, ToWin1250(text));
    }

    SendingWorld w;
    RecordedMessages messages;
};

struct Refusal {
    const char* recipient;
    int gatePosition;
    const char* text;
    const char* message;
};

// Each case must give exactly one OK-only error box titled "Chyba" with no icon, and must leave
// nothing pending. The 00420 form is not reduced to nine digits, unlike +420 below. Gate positions
// 0 and -1 both mean no operator.
TEST_F(BuildTest, RefusesWithTheMessageOfTheFirstFailingCheck) {
    const Refusal cases[] = {
        {"00420777123456", 1, "Ahoj", "Telefonní číslo příjemce musí obsahovat přesně 9 číslic!"},
        {"12345", 1, "Ahoj", "Telefonní číslo příjemce musí obsahovat přesně 9 číslic!"},
        {"77712345a", 1, "Ahoj", "Telefonní číslo příjemce musí obsahovat pouze číslice!"},
        {"777123456", 0, "Ahoj", "Není nastaven operátor příjemcova mobilního telefonu!"},
        {"777123456", -1, "Ahoj", "Není nastaven operátor příjemcova mobilního telefonu!"},
        {"777123456", 1, "", "Není vyplněn text SMS zprávy, který chcete odeslat!"},
        // The number is checked before the text.
        {"12345", 1, "", "Telefonní číslo příjemce musí obsahovat přesně 9 číslic!"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.recipient + std::string(" / ") + c.text);
        messages.messages.clear();
        Compose(c.recipient, c.gatePosition, c.text);
        EXPECT_FALSE(w.zprava.Build(w.ctx));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(ToUtf8(messages.messages[0].text), c.message);
        EXPECT_EQ(messages.messages[0].title, "Chyba");
        EXPECT_EQ(messages.messages[0].icon, platform::MessageIcon::None);
        EXPECT_EQ(messages.messages[0].buttons, platform::MessageButtons::Ok);
        EXPECT_FALSE(w.zprava.IsPending());
    }
}

// Spaces, dots and a +420 prefix are all removed, leaving 777123456. The cleaned number is written
// back into the recipient box.
TEST_F(BuildTest, CleansTheNumberAndWritesItBack) {
    for (const char* typed : {"+420 777 123 456", "777.123.456", "+420777123456"}) {
        SCOPED_TRACE(typed);
        Compose(typed, SendingWorld::kServiceGatePosition, "Ahoj");
        ASSERT_TRUE(w.zprava.Build(w.ctx));
        EXPECT_EQ(w.zprava.number.str(), "777123456");
        EXPECT_EQ(w.port.Text(Z::kRecipientBox), "777123456");
        EXPECT_EQ(w.zprava.gateId, TNGates::kServiceGate);
    }
    EXPECT_TRUE(messages.messages.empty());
}

// The contact whose phone is 777123456 supplies the name. Sender choice 2 is authorised, so its
// number is taken. The clear-text box is never checked here, so that flag is false.
TEST_F(BuildTest, TakesTheMessageTheContactTheFlagsAndTheAccount) {
    const int jana = w.contacts.Add(Cz("Jana Nováková"));
    w.contacts[jana].phone().Assign("777123456");
    w.g.password.Set(TNString("Heslo+1"));
    w.setup.SetInt("SmsUcet_NastaveniOdesilatele", 2, TNSetupItem::kSmallInt);
    w.setup.SetInt("SmsUcet_Odesilatel2Autorizovan", 1, TNSetupItem::kBool);
    w.setup.SetText("SmsUcet_CisloOdesilatele2", "+420777000222", TNSetupItem::kText8);
    w.port.SetChecked(Z::kArchiveBox, true);
    w.port.SetChecked(Z::kClearNumberBox, true);
    w.zprava.AddProgressLine(w.ctx, TNString("line of the message before"));
    Compose("777 123 456", SendingWorld::kServiceGatePosition, "Příliš žluťoučký kůň");

    ASSERT_TRUE(w.zprava.Build(w.ctx));
    EXPECT_EQ(ToUtf8(w.zprava.recipientName.str()), "Jana Nováková");
    EXPECT_EQ(ToUtf8(w.zprava.text.str()), "Příliš žluťoučký kůň");
    EXPECT_TRUE(w.zprava.archiveAfterSend);
    EXPECT_FALSE(w.zprava.clearTextAfterSend);
    EXPECT_TRUE(w.zprava.clearNumberAfterSend);
    EXPECT_EQ(w.zprava.accountPassword.str(), "Heslo+1");
    EXPECT_EQ(w.zprava.senderNumber.str(), "+420777000222");
    EXPECT_EQ(ToUtf8(w.zprava.RecipientCaption().str()), "Jana Nováková [+420 777123456]");
    // The progress list and the log start afresh; nothing is handed over yet.
    EXPECT_EQ(w.port.Count("ClearProgressLines"), 1);
    EXPECT_EQ(w.zprava.log().length(), 0);
    EXPECT_FALSE(w.zprava.IsPending());

    // Reset empties the message but keeps the after-send choices of the last build.
    w.zprava.Reset();
    EXPECT_EQ(w.zprava.number.length(), 0);
    EXPECT_EQ(w.zprava.accountPassword.length(), 0);
    EXPECT_TRUE(w.zprava.archiveAfterSend);
    EXPECT_TRUE(w.zprava.clearNumberAfterSend);
}

// The box shows the import count, and a contact's phone equals that text with spaces removed.
// Build still takes no name, and the caption shows the number stored without spaces.
TEST_F(BuildTest, ImportModeLeavesTheNumberUncheckedAndTakesNoName) {
    ASSERT_TRUE(w.import.Resize(3));
    // Even a contact whose phone equals the box's text gives no name in import mode.
    const int jana = w.contacts.Add(Cz("Jana"));
    w.contacts[jana].phone().Assign(ToWin1250("Import:3kontaktů"));
    Compose("Import: 3 kontaktů", SendingWorld::kServiceGatePosition, "Ahoj");
    ASSERT_TRUE(w.zprava.Build(w.ctx));
    EXPECT_EQ(w.zprava.recipientName.length(), 0);
    EXPECT_EQ(ToUtf8(w.zprava.RecipientCaption().str()), "+420 Import:3kontaktů");
    // The box goes on showing the count rather than a cleaned-up form of it.
    EXPECT_EQ(ToUtf8(w.port.Text(Z::kRecipientBox)), "Import: 3 kontaktů");

    // The gate and the text are still required.
    Compose("Import: 3 kontaktů", 0, "Ahoj");
    EXPECT_FALSE(w.zprava.Build(w.ctx));
    EXPECT_EQ(messages.messages.size(), 1u);
}

// Choices 1 to 3 give their number when authorised. An unauthorised choice gives an empty string,
// and so do the out-of-range choices 0 and 4.
TEST(SenderFromSettings, UsesTheChosenNumberOnlyWhenItIsAuthorised) {
    struct Case {
        int choice;
        bool authorised;
        const char* expected;
    };
    const Case cases[] = {{1, true, "420111"}, {2, true, "420222"}, {3, true, "420333"},
                          {2, false, ""},      {0, true, ""},       {4, true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        TNSetup setup("KalveraSetup", 1280, 1024);
        const char* flags[] = {"SmsUcet_OdesilatelAutorizovan", "SmsUcet_Odesilatel2Autorizovan",
                               "SmsUcet_Odesilatel3Autorizovan"};
        const char* numbers[] = {"SmsUcet_CisloOdesilatele", "SmsUcet_CisloOdesilatele2",
                                 "SmsUcet_CisloOdesilatele3"};
        const char* values[] = {"420111", "420222", "420333"};
        for (int i = 0; i < 3; ++i) {
            // Only the chosen one carries the flag under test; the others are authorised.
            const bool flag = i + 1 == c.choice ? c.authorised : true;
            setup.SetInt(flags[i], flag ? 1 : 0, TNSetupItem::kBool);
            setup.SetText(numbers[i], values[i], TNSetupItem::kText8);
        }
        setup.SetInt("SmsUcet_NastaveniOdesilatele", c.choice, TNSetupItem::kSmallInt);
        EXPECT_EQ(Z::SenderFromSettings(setup).str(), c.expected);
    }
}

// One counter row: the text length and box limit, the gate, and the expected message count,
// characters left and price text.
struct CounterCase {
    int single; // the single-message length in force
    int length;
    int limit;
    std::int32_t gate;
    int messages;
    int remaining;
    const char* price;
};

// With 160-character messages, 161 characters make 2 messages with 159 left. Reaching a limit of
// 480 exactly leaves 0. Gate 4 costs 3,00 a message here, while gates 6 and 0 cost nothing. With
// the 162 single length, 163 characters make 2 messages with 157 left, which is 320 minus 163.
TEST(Counter, CountsMessagesRemainingCharactersAndPrice) {
    const CounterCase cases[] = {
        {160, 0, 480, 4, 1, 160, "3,00"},
        {160, 160, 480, 4, 1, 0, "3,00"},
        {160, 161, 480, 4, 2, 159, "6,00"},
        {160, 200, 480, 4, 2, 120, "6,00"},
        {160, 320, 480, 4, 2, 160, "6,00"},
        {160, 321, 480, 4, 3, 159, "9,00"},
        {160, 480, 482, 4, 3, 160, "9,00"},
        {160, 480, 480, 4, 3, 0, "9,00"},
        {160, 482, 482, 4, 4, 0, "12,00"},
        {160, 200, 480, 6, 2, 120, "0,00"},
        {160, 200, 480, 0, 2, 120, "0,00"},
        // Until the first gate change a message of up to 162 characters counts as one.
        {162, 161, 480, 4, 1, 1, "3,00"},
        {162, 162, 480, 4, 1, 0, "3,00"},
        {162, 163, 480, 4, 2, 157, "6,00"},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.single) + "/" + std::to_string(c.length) + "/" +
                     std::to_string(c.limit) + "/" + std::to_string(c.gate));
        TNGlobalState g;
        g.singleMessageLength = c.single;
        const TNCounter counter = Z::Count(c.length, c.limit, c.gate, g);
        EXPECT_EQ(counter.characters, c.length);
        EXPECT_EQ(counter.messages, c.messages);
        EXPECT_EQ(Z::MessageCount(c.length, g), c.messages);
        EXPECT_EQ(counter.remaining, c.remaining);
        // Hundredths below 10 get a leading zero, so 5 is written as "05".
        EXPECT_EQ(std::to_string(counter.crowns) + "," + (counter.hundredths < 10 ? "0" : "") +
                      std::to_string(counter.hundredths),
                  c.price);
    }
}

// 200 characters make 2 messages with 120 left, and 2 messages at 125 hundredths each come to 2,50
// Kč.
TEST(Counter, TextOfTheComposePageWithHundredths) {
    SendingWorld w;
    w.g.singleMessageLength = 160;
    w.g.messagePrice = 125;
    w.port.SetText(Z::kTextBox, std::string(200, 'a'));
    w.port.SetMaxLength(Z::kTextBox, 482);
    w.port.SetSelection(Z::kGateBox, SendingWorld::kServiceGatePosition);
    EXPECT_EQ(ToUtf8(Z::UpdateCounter(w.ctx).str()),
              "Napsáno znaků: 200 | Počet zpráv: 2 | Zbývá v této: 120 | Cena: 2,50 Kč");
}

// With no signature setting the box is emptied and the returned text is empty. With it, the text
// starts with a line break, so the signature sits on the second line.
TEST(StartNewText, PutsTheSignatureOnTheSecondLine) {
    SendingWorld w;
    w.port.SetText(Z::kTextBox, "old text");
    EXPECT_EQ(Z::StartNewText(w.ctx).length(), 0);
    EXPECT_EQ(w.port.Text(Z::kTextBox), "");

    w.setup.SetInt("Podpis_Vkladat", 1, TNSetupItem::kBool);
    w.setup.SetText("Podpis_Text", ToWin1250("S pozdravem Jana"), TNSetupItem::kText8);
    Z::StartNewText(w.ctx);
    EXPECT_EQ(ToUtf8(w.port.Text(Z::kTextBox)), "\r\nS pozdravem Jana");
    // The counter counts the line break and the signature.
    w.port.SetMaxLength(Z::kTextBox, 480);
    w.port.SetSelection(Z::kGateBox, SendingWorld::kServiceGatePosition);
    // 18 counts the two line-break characters plus the 16 of the signature.
    EXPECT_EQ(ToUtf8(Z::UpdateCounter(w.ctx).str()),
              "Napsáno znaků: 18 | Počet zpráv: 1 | Zbývá v této: 144 | Cena: 3,00 Kč");
}

// Prefix 0 gives +420 and prefix 1 gives nothing. Without a name the caption is the prefix, a
// space and the number.
TEST(Recipient, PrefixTextAndCaptionWithoutAName) {
    EXPECT_EQ(Z::PrefixText(0).str(), "+420");
    EXPECT_EQ(Z::PrefixText(1).length(), 0);
    TNOdesilanaZprava zprava;
    zprava.number.Assign("777123456");
    EXPECT_EQ(zprava.RecipientCaption().str(), "+420 777123456");
}

// The clock is fixed at 1'700'000'123 and stallSeconds starts at 57. Every line must record that
// time and reset the stall count to 0. Log lines end with CRLF.
TEST(ProgressLine, GoesToTheLogTheListAndTheFileAndResetsTheWatchdog) {
    SendingWorld w;
    w.zprava.SetClock([] { return 1'700'000'123; });
    w.zprava.stallSeconds = 57;
    w.zprava.AddProgressLine(w.ctx, Cz("Odesílám SMS..."));
    w.zprava.AddProgressLine(w.ctx, Cz("Zpráva byla úspěšně odeslána."));
    const std::vector<std::string> expected{"Odesílám SMS...", "Zpráva byla úspěšně odeslána."};
    EXPECT_EQ(w.ProgressLines(), expected);
    EXPECT_EQ(ToUtf8(w.zprava.log().str()), "Odesílám SMS...\r\nZpráva byla úspěšně odeslána.\r\n");
    EXPECT_EQ(w.LogFile(), "Odesílám SMS...\r\nZpráva byla úspěšně odeslána.\r\n");
    EXPECT_EQ(w.zprava.lastActivity, 1'700'000'123);
    EXPECT_EQ(w.zprava.stallSeconds, 0);

    // A new message's log replaces the old one in the file.
    w.zprava.Reset();
    w.zprava.AddProgressLine(w.ctx, TNString("x"));
    EXPECT_EQ(w.LogFile(), "x\r\n");

    // Later lines are added to the file; one that finds it gone writes the whole log again
    // rather than leaving a file with only the tail.
    w.zprava.AddProgressLine(w.ctx, TNString("y"));
    EXPECT_EQ(w.LogFile(), "x\r\ny\r\n");
    // Removing the file before a line is added makes that line write back the whole log, not just
    // the new line.
    std::filesystem::remove(w.dirs.LogFilePath());
    w.zprava.AddProgressLine(w.ctx, TNString("z"));
    EXPECT_EQ(w.LogFile(), "x\r\ny\r\nz\r\n");
}

// 100 lines each from a worker thread and the calling thread. The list, the log and the file must
// hold the same 200-line sequence, so each line's three writes stay together.
TEST(ProgressLine, LinesFromTwoThreadsKeepOneOrderInTheLogTheListAndTheFile) {
    SendingWorld w;
    const auto writer = [&w](const char* who) {
        for (int i = 0; i < 100; ++i)
            w.zprava.AddProgressLine(w.ctx, TNString(std::string(who) + std::to_string(i)));
    };
    std::thread worker(writer, "worker ");
    writer("window ");
    worker.join();

    std::string fromList;
    for (const std::string& line : w.ProgressLines())
        fromList += line + "\r\n";
    EXPECT_EQ(w.ProgressLines().size(), 200u);
    EXPECT_EQ(w.zprava.log().str(), fromList);
    EXPECT_EQ(w.LogFile(), fromList);
}

} // namespace
