/*
 * Runs the command-line program end to end against the service and demo account that
 * DemoServiceTest provides. Each test uses its own CliHome folders so that sign-ins and address
 * books do not mix. Before each test the fixture points the command line at the running service
 * and a private runtime folder, and after each test it fills the application with an empty
 * Deployment. NewAccount adds a fresh account whose credit and price are given in hundredths.
 * Tests check the exit codes, the text on standard output and standard error, and the service's
 * outbox, which every account shares and which is therefore filtered by email.
 */
#include "cli/Output.h"
#include "platform/SingleInstance.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/DemoServiceTest.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class CliTest : public DemoServiceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(ServiceReady());
        PointAt(*service);
        UseRuntimeFolder(folder.path() / "run");
    }
    // Filling an empty Deployment after each test keeps one test's application setup from reaching
    // the next.
    void TearDown() override { Application().Fill(Deployment{}); }

    // A fresh account of the service; money in hundredths.
    ServiceAccount NewAccount(const std::string& name, std::int64_t credit = 10000,
                              std::int64_t price = 300) {
        // The static counter gives every account created in the process its own password; for
        // example, the third NewAccount gets Heslo3.
        ServiceAccount account{name + "@cli.test", "Heslo" + std::to_string(++accounts), credit,
                               price};
        EXPECT_TRUE(service->AddAccount(account));
        return account;
    }

    static std::vector<OutboxEntry> OutboxOf(const std::string& email) {
        auto all = service->ListOutbox();
        std::erase_if(all, [&](const OutboxEntry& e) { return e.account != email; });
        return all;
    }

    // Counts newline characters, so a JSON array of two elements printed one element per line
    // gives 4.
    static int Lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    TempFolder folder;
    static inline int accounts = 0;
};

// Signed in, whoami names the account, credit asks the service, logout forgets the password and
// every command that needs an account then says nobody is signed in.
TEST_F(CliTest, SignInReadTheAccountAndSignOut) {
    CliHome home(folder / "home");
    const ServiceAccount account = NewAccount("signin", 12345, 150);

    const CliResult login = home.Login(account.email, account.password);
    ASSERT_EQ(login.code, cli::kDone) << login;
    // 12345 hundredths print as 123,45 with a decimal comma here, while the JSON below gives
    // 123.45, and the price 150 appears as 1.50.
    EXPECT_NE(login.out.find("123,45 Kč"), std::string::npos) << login;
    EXPECT_EQ(login.out.find(account.password), std::string::npos);

    const CliResult whoami = home.Run({"whoami", "--json"});
    EXPECT_EQ(whoami.code, cli::kDone) << whoami;
    EXPECT_EQ(whoami.out, "{\"email\": \"signin@cli.test\"}\n");

    const CliResult credit = home.Run({"credit", "--json"});
    EXPECT_EQ(credit.code, cli::kDone) << credit;
    EXPECT_EQ(credit.out, "{\"email\": \"signin@cli.test\", \"credit\": 123.45, \"price\": 1.50, "
                          "\"unlimited\": false}\n");

    // The password is remembered protected: no file of the home holds it in clear.
    int files = 0;
    // Walks every regular file under the parent of the data home; the files > 0 check keeps the
    // loop from passing just because it found nothing.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(home.roots().dataHome.parent_path()))
        if (entry.is_regular_file()) {
            ++files;
            EXPECT_EQ(TempFolder::ReadFile(entry.path()).find(account.password), std::string::npos)
                << entry.path();
        }
    EXPECT_GT(files, 0);

    EXPECT_EQ(home.Run({"logout"}).code, cli::kDone);
    // After logout, each of these commands fails with the usage code and the not-signed-in
    // message, not with a connection or service error.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"whoami"},
                                                    {"credit"},
                                                    {"contacts", "list"},
                                                    {"sync"},
                                                    {"archive", "list"},
                                                    {"send", "--to", "777123456", "--text", "x"}}) {
        const CliResult r = home.Run(command);
        EXPECT_EQ(r.code, cli::kUsage) << command[0] << "\n" << r;
        EXPECT_NE(r.err.find("Nikdo není přihlášen"), std::string::npos) << r;
        EXPECT_TRUE(r.out.empty()) << r;
    }
}

// One table row: the argument list, the expected exit code, and a substring that must appear on
// standard error.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message; // a part of what standard error says
};

// Every command's errors: the exit code, the reason on standard error, nothing on standard output.
TEST_F(CliTest, ErrorsGiveTheirExitCodeAndReason) {
    CliHome home(folder / "home");
    ASSERT_EQ(home.Login(demo.email, demo.password).code, cli::kDone);
    // 481 characters is one more than the 480 the case's message expects to be named.
    const std::string longText(481, 'a');
    const std::string empty = home.File("empty.csv", "").string();
    // A vCard with BEGIN but no END:VCARD, which must be rejected as bad input.
    const std::string cut =
        home.File("cut.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jan\r\n").string();
    const ErrorCase cases[] = {
        {"no command", {}, cli::kUsage, "Použití"},
        {"unknown command", {"fly"}, cli::kUsage, "Neznámý příkaz fly"},
        {"unknown option", {"credit", "--verbose"}, cli::kUsage, "Neznámá volba --verbose"},
        {"option without value", {"send", "--to"}, cli::kUsage, "potřebuje hodnotu"},
        {"login without address", {"login"}, cli::kUsage, "e-mail"},
        {"malformed address", {"login", "nobody"}, cli::kUsage, "jméno@adresa"},
        {"send without recipient", {"send", "--text", "x"}, cli::kUsage, "--to"},
        {"send without text", {"send", "--to", "777123456"}, cli::kUsage, "--text"},
        {"send with both texts",
         {"send", "--to", "1", "--text", "x", "--text-file", "-"},
         cli::kUsage,
         "--text"},
        {"short number", {"send", "--to", "77712345", "--text", "x"}, cli::kUsage, "9 číslic"},
        {"letters in number", {"send", "--to", "77712345x", "--text", "x"}, cli::kUsage, ""},
        {"text too long", {"send", "--to", "777123456", "--text", longText}, cli::kUsage, "480"},
        {"missing text file",
         {"send", "--to", "777123456", "--text-file", "/nonexistent"},
         cli::kBadInput,
         "/nonexistent"},
        {"contacts without action", {"contacts"}, cli::kUsage, "contacts list"},
        {"unknown contacts format", {"contacts", "export", "--format", "xml"}, cli::kUsage, "xml"},
        {"missing import file",
         {"contacts", "import", "/nonexistent.vcf"},
         cli::kBadInput,
         "/nonexistent.vcf"},
        {"empty import file", {"contacts", "import", empty}, cli::kBadInput, "žádný kontakt"},
        {"vCard cut short", {"contacts", "import", cut}, cli::kBadInput, "END:VCARD"},
        {"archive without action", {"archive"}, cli::kUsage, "archive list"},
        {"Czech date", {"archive", "list", "--since", "15.12.2026"}, cli::kUsage, "RRRR-MM-DD"},
        {"no such day", {"archive", "list", "--since", "2026-02-30"}, cli::kUsage, "RRRR-MM-DD"},
        {"vcard archive", {"archive", "export", "--format", "vcard"}, cli::kUsage, "vcard"},
    };
    // SCOPED_TRACE tags every failure with the case name, because all the cases share one test.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = home.Run(c.args);
        EXPECT_EQ(r.code, c.code) << r;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r;
        EXPECT_TRUE(r.out.empty()) << r;
    }
    // Either the outbox is empty or it holds nothing from the demo account, so no failing send
    // reached the service.
    EXPECT_TRUE(service->ListOutbox().empty() || OutboxOf(demo.email).empty());
}

// The service's refusals and its absence have codes of their own.
TEST_F(CliTest, RefusalAndNoConnection) {
    CliHome home(folder / "home");
    // A wrong password gives kRefused, and the error text must not echo that password back.
    const CliResult wrong = home.Login(demo.email, "NotThePassword1");
    EXPECT_EQ(wrong.code, cli::kRefused) << wrong;
    EXPECT_NE(wrong.err.find("Chyba přihlašování: "), std::string::npos) << wrong;
    EXPECT_EQ(wrong.err.find("NotThePassword1"), std::string::npos);
    EXPECT_EQ(home.Run({"whoami"}).code, cli::kUsage) << "a refused account is not remembered";

    ASSERT_EQ(home.Login(demo.email, demo.password).code, cli::kDone);
    // From here the command line is pointed at the service with true as the second argument, and
    // every command that needs the service reports no connection.
    PointAt(*service, true);
    for (const std::vector<std::string>& command : {std::vector<std::string>{"credit"},
                                                    {"sync"},
                                                    {"send", "--to", "777123456", "--text", "x"}}) {
        const CliResult r = home.Run(command);
        EXPECT_EQ(r.code, cli::kNoConnection) << command[0] << "\n" << r;
        EXPECT_NE(r.err.find("neodpovídá"), std::string::npos) << r;
    }
    // What the computer holds still reads without the service.
    const CliResult list = home.Run({"contacts", "list"});
    EXPECT_EQ(list.code, cli::kDone) << list;
}

// A send: the window's counter and price, the message in the service's outbox once per
// recipient, the credit after it, the archive with each message once.
TEST_F(CliTest, SendDryRunThenSendToTwoRecipients) {
    CliHome home(folder / "home");
    const ServiceAccount account = NewAccount("sender", 10000, 250);
    ASSERT_EQ(home.Login(account.email, account.password).code, cli::kDone);
    const std::string text = "Dobrý den, server www neodpovídá. " + std::string(170, 'x');

    // The two recipients are written differently, one with spaces and one with the +420 prefix;
    // the sent output shows both as +420 numbers.
    const CliResult dry = home.Run({"send", "--to", "777 123 456", "--to", "+420603987654",
                                    "--text", text, "--dry-run", "--json"});
    ASSERT_EQ(dry.code, cli::kDone) << dry;
    // The text is a 34-character greeting plus 170 x's, 204 in all; two parts hold 320 characters,
    // leaving 116. Two parts at 2.50 make 5.00 per recipient and 10.00 for the two recipients.
    EXPECT_EQ(dry.out, "{\"characters\": 204, \"parts\": 2, \"remaining\": 116, "
                       "\"recipients\": 2, \"price\": 5.00, \"total\": 10.00}\n");
    EXPECT_TRUE(OutboxOf(account.email).empty()) << "a dry run sends nothing";

    const std::string file = home.File("text.txt", text + "\n").string();
    // The same text is read from a file that ends in a newline, and the outbox below matches it
    // without that newline.
    const CliResult sent =
        home.Run({"send", "--to", "777 123 456", "--to", "+420603987654", "--text-file", file});
    ASSERT_EQ(sent.code, cli::kDone) << sent;
    // Credit starts at 100,00 Kč, and the 10,00 for both recipients leaves 90,00.
    EXPECT_EQ(sent.out, "Odesláno: +420777123456\nOdesláno: +420603987654\nKredit: 90,00 Kč\n");
    const auto outbox = OutboxOf(account.email);
    ASSERT_EQ(outbox.size(), 2u);
    // The service holds the nine national digits without +420 and the text without diacritics,
    // while the archive below keeps the Czech letters.
    EXPECT_EQ(outbox[0].recipient, "777123456");
    EXPECT_EQ(outbox[1].recipient, "603987654");
    EXPECT_EQ(outbox[0].text, "Dobry den, server www neodpovida. " + std::string(170, 'x'));

    const CliResult archive = home.Run({"archive", "export", "--format", "json"});
    ASSERT_EQ(archive.code, cli::kDone) << archive;
    EXPECT_EQ(Lines(archive.out), 4) << archive; // "[", two messages, "]"
    EXPECT_NE(archive.out.find("\"number\": \"+420603987654\""), std::string::npos);
    EXPECT_NE(archive.out.find("Dobrý den"), std::string::npos);
    // A date far in the future filters out every message, giving empty output.
    EXPECT_EQ(home.Run({"archive", "list", "--since", "2999-01-01"}).out, "");
}

// The credit must cover every message before the first goes.
TEST_F(CliTest, NotEnoughCreditSendsNothing) {
    CliHome home(folder / "home");
    // 5.00 of credit against two messages at 3.00 each: the first alone would fit, but the 6.00
    // total does not, so nothing is sent.
    const ServiceAccount account = NewAccount("poor", 500, 300);
    ASSERT_EQ(home.Login(account.email, account.password).code, cli::kDone);
    const CliResult r =
        home.Run({"send", "--to", "777123456", "--to", "603987654", "--text", "Ahoj"});
    EXPECT_EQ(r.code, cli::kNoCredit) << r;
    EXPECT_NE(r.err.find("Nedostatečný kredit"), std::string::npos) << r;
    EXPECT_TRUE(OutboxOf(account.email).empty());
}

// Export from one account, import into a fresh one on another computer: the same contacts,
// Czech letters included, and the service has them (a third computer synchronises them down).
TEST_F(CliTest, ExportImportRoundTripsThroughTheService) {
    // Each format gets its own homes and a fresh account, so the second pass starts from nothing
    // the first pass left behind.
    for (const std::string format : {"csv", "vcard"}) {
        SCOPED_TRACE(format);
        CliHome source(folder / ("source-" + format));
        ASSERT_EQ(source.Login(demo.email, demo.password).code, cli::kDone);
        // Syncing first brings the demo account's contacts to this home, which the export below
        // needs to contain.
        ASSERT_EQ(source.Run({"sync"}).code, cli::kDone);
        const CliResult before = source.Run({"contacts", "export", "--format", "json"});
        ASSERT_GE(Lines(before.out), 3) << before;
        ASSERT_NE(before.out.find("Dvořáková"), std::string::npos) << before;
        const CliResult exported = source.Run({"contacts", "export", "--format", format});
        ASSERT_EQ(exported.code, cli::kDone);

        const ServiceAccount fresh = NewAccount("fresh-" + format);
        CliHome target(folder / ("target-" + format));
        ASSERT_EQ(target.Login(fresh.email, fresh.password).code, cli::kDone);
        const std::string file = target.File("contacts." + format, exported.out).string();
        const CliResult imported = target.Run({"contacts", "import", file});
        ASSERT_EQ(imported.code, cli::kDone) << imported;
        // The JSON export serves as the comparison: the target's contacts after import must equal
        // the source's exactly.
        EXPECT_EQ(target.Run({"contacts", "export", "--format", "json"}).out, before.out);

        CliHome third(folder / ("third-" + format));
        ASSERT_EQ(third.Login(fresh.email, fresh.password).code, cli::kDone);
        ASSERT_EQ(third.Run({"sync"}).code, cli::kDone);
        EXPECT_EQ(third.Run({"contacts", "export", "--format", "json"}).out, before.out);

        // Importing the same file again adds nothing: every number is there already.
        const CliResult again = target.Run({"contacts", "import", file, "--json"});
        EXPECT_EQ(again.code, cli::kDone) << again;
        EXPECT_NE(again.out.find("\"added\": 0"), std::string::npos) << again;
    }
}

// Numbers are cleaned as the recipient box cleans them; duplicates, unusable numbers and
// nameless entries are dropped and counted.
TEST_F(CliTest, ImportCleansNumbersAndDropsDuplicates) {
    CliHome home(folder / "home");
    const ServiceAccount account = NewAccount("cleaner");
    ASSERT_EQ(home.Login(account.email, account.password).code, cli::kDone);
    // Row by row: the first number is cleaned to +420605111222 and added; the second has the same
    // number and counts as a duplicate; 12345 is an invalid number; the fourth row has no name;
    // the last has no number but has a name and email, and is still added. That gives 2 added.
    const std::string file = home.File("list.csv", "Jméno;Telefon;E-mail\n"
                                                   "Zdeněk Šťastný;+420 605.111.222;z@x.cz\n"
                                                   "Zdeněk znovu;605111222;\n"
                                                   "Krátké číslo;12345;\n"
                                                   ";777000111;\n"
                                                   "Bez čísla;;jen@mail.cz\n")
                                 .string();
    const CliResult r = home.Run({"contacts", "import", file, "--json"});
    ASSERT_EQ(r.code, cli::kDone) << r;
    EXPECT_EQ(r.out, "{\"added\": 2, \"duplicates\": 1, \"invalid_numbers\": 1, "
                     "\"without_name\": 1}\n");
    // The list is not in file order: Bez čísla comes before Zdeněk even though it was the later
    // row.
    EXPECT_EQ(home.Run({"contacts", "list"}).out,
              "Bez čísla\t\tjen@mail.cz\nZdeněk Šťastný\t+420605111222\tz@x.cz\n");
}

// An import that would take the address book past 1,000 contacts is refused whole.
TEST_F(CliTest, ImportBeyondTheCapacityIsRefusedWhole) {
    CliHome home(folder / "home");
    const ServiceAccount account = NewAccount("full");
    ASSERT_EQ(home.Login(account.email, account.password).code, cli::kDone);
    // 1001 rows, one over 1000, each with its own nine-digit number from 700000000 upward, so none
    // is dropped as a duplicate or an invalid number.
    std::string csv = "Name,Phone\n";
    for (int i = 0; i < 1001; ++i)
        csv += "Kontakt " + std::to_string(i) + "," + std::to_string(700000000 + i) + "\n";
    const CliResult r = home.Run({"contacts", "import", home.File("many.csv", csv).string()});
    EXPECT_EQ(r.code, cli::kBadInput) << r;
    EXPECT_NE(r.err.find("1000"), std::string::npos) << r;
    // Refused whole: not even the first thousand rows are kept.
    EXPECT_EQ(home.Run({"contacts", "list"}).out, "");
}

// While the desktop program holds its single-instance lock, the commands that change the address
// book are refused and change nothing; reading commands and sending still work.
TEST_F(CliTest, ContactChangesAreRefusedWhileTheDesktopProgramRuns) {
    CliHome home(folder / "home");
    const ServiceAccount account = NewAccount("busy");
    ASSERT_EQ(home.Login(account.email, account.password).code, cli::kDone);
    const std::string file = home.File("one.csv", "Jan,777123456\n").string();
    {
        // Holding the lock that the desktop program takes makes the command line treat the desktop
        // program as running until this block ends.
        platform::SingleInstance desktop(Application().LockName());
        ASSERT_TRUE(desktop.Hold());
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"contacts", "import", file}, {"sync"}}) {
            const CliResult r = home.Run(command);
            EXPECT_EQ(r.code, cli::kDesktopRunning) << r;
            EXPECT_NE(r.err.find("Běží program SMS Virnel"), std::string::npos) << r;
        }
        // Reading contacts and asking the service for credit still succeed while the lock is held.
        EXPECT_EQ(home.Run({"contacts", "list"}).code, cli::kDone);
        EXPECT_EQ(home.Run({"credit"}).code, cli::kDone);
    }
    // Once the lock is released at the end of the block, the same import goes through.
    const CliResult after = home.Run({"contacts", "import", file});
    EXPECT_EQ(after.code, cli::kDone) << after;
    EXPECT_EQ(home.Run({"contacts", "list"}).out, "Jan\t+420777123456\t\n");
}

// Help for the program and for each command goes to standard output and names every option.
TEST_F(CliTest, HelpForEveryCommand) {
    CliHome home(folder / "home");
    const CliResult all = home.Run({"--help"});
    EXPECT_EQ(all.code, cli::kDone);
    for (const char* word : {"login", "contacts import", "archive export", "Návratové kódy", "6"})
        EXPECT_NE(all.out.find(word), std::string::npos) << word;
    const std::vector<std::vector<std::string>> commands = {{"login"},
                                                            {"logout"},
                                                            {"whoami"},
                                                            {"credit"},
                                                            {"send"},
                                                            {"sync"},
                                                            {"contacts", "list"},
                                                            {"contacts", "export"},
                                                            {"contacts", "import"},
                                                            {"archive", "list"},
                                                            {"archive", "export"}};
    for (std::vector<std::string> command : commands) {
        command.push_back("--help");
        const CliResult r = home.Run(command);
        EXPECT_EQ(r.code, cli::kDone) << command[0];
        // rfind at position 0 can only match at the start, so this checks that the output begins
        // with the usage line; for two-word commands only the first word is checked.
        EXPECT_EQ(r.out.rfind("Použití: dorin-cli " + command[0], 0), 0u) << r;
    }
    EXPECT_NE(home.Run({"send", "--help"}).out.find("--dry-run"), std::string::npos);
}

} // namespace
