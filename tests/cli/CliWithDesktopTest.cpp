// dorin-cli beside the desktop program of the same user, running offscreen in this process.
#include "addressbook/TNArchiv.h"
#include "app/InstanceRequests.h"
#include "cli/Output.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/ui/DesktopFixture.h"

#include <atomic>
#include <thread>

namespace {

class CliWithDesktopTest : public DesktopTest {
protected:
    // The desktop program signed in with the demo account, listening as the real program does,
    // and the command-line program signed in with the same account in the same home.
    void SetUp() override {
        DesktopTest::SetUp();
        UseRuntimeFolder(RuntimeFolder());
        ASSERT_NO_FATAL_FAILURE(Open(*service));
        ASSERT_NO_FATAL_FAILURE(SignIn(demo.email, demo.password));
        // Named once the runtime folder is set, as the program names it at its start.
        instance = std::make_unique<platform::SingleInstance>(Application().LockName());
        ASSERT_TRUE(instance->Acquire([] {}));
        instance->SetRequestHandler([this](const std::string& request) {
            return instance_requests::Handle(desktop->objects().context, request);
        });
        home = std::make_unique<CliHome>(folder.path() / "home");
        ASSERT_EQ(home->Login(demo.email, demo.password).code, cli::kDone);
    }
    void TearDown() override {
        instance.reset();
        DesktopTest::TearDown();
    }

    // The command runs on a thread of its own while this one runs the window's events.
    CliResult RunBeside(const std::vector<std::string>& args) {
        CliResult result;
        std::atomic<bool> done = false;
        std::thread command([&] {
            result = home->Run(args);
            done = true;
        });
        const bool finished = WaitFor([&] { return done.load(); }, 60000);
        command.join();
        EXPECT_TRUE(finished);
        return result;
    }

    // Messages with that text in the archive file as a fresh program would read it.
    int ArchivedInFile(const std::string& utf8Text) {
        TNArchiv file;
        file.SetFiles(desktop->objects().archive.files());
        file.Load();
        return Count(file, utf8Text);
    }

    static int Count(TNArchiv& archive, const std::string& utf8Text) {
        int found = 0;
        for (int i = 0; i < archive.count(); ++i)
            found += archive[i].text.str() == ToWin1250(utf8Text) ? 1 : 0;
        return found;
    }

    std::unique_ptr<platform::SingleInstance> instance;
    std::unique_ptr<CliHome> home;
};

// A message sent from the terminal is archived once, by the running program, and neither it nor
// what the program archives itself afterwards is lost from the file.
TEST_F(CliWithDesktopTest, ASendIsArchivedOnceByTheRunningProgram) {
    TNArchiv& archive = desktop->objects().archive;
    const int before = archive.count();
    const CliResult sent =
        RunBeside({"send", "--to", "777123456", "--text", "Z terminálu, ať to víte", "--json"});
    ASSERT_EQ(sent.code, cli::kDone) << sent;
    EXPECT_NE(sent.out.find("\"archive\": \"archived-by-desktop\""), std::string::npos) << sent;

    EXPECT_EQ(archive.count(), before + 1);
    EXPECT_EQ(Count(archive, "Z terminálu, ať to víte"), 1);
    EXPECT_EQ(ArchivedInFile("Z terminálu, ať to víte"), 1);

    // The program's own next message goes into the archive the way a send of its own does.
    {
        auto lock = archive.lock();
        ASSERT_TRUE(archive.AddSent(0, TNString("603987654"), TNString(ToWin1250("Z okna")),
                                    TNString(), 4));
    }
    EXPECT_EQ(ArchivedInFile("Z terminálu, ať to víte"), 1);
    EXPECT_EQ(ArchivedInFile("Z okna"), 1);

    // Reading commands read what the program wrote.
    const CliResult list = RunBeside({"archive", "list"});
    EXPECT_EQ(list.code, cli::kDone) << list;
    EXPECT_NE(list.out.find("Z terminálu, ať to víte"), std::string::npos) << list;
    EXPECT_NE(list.out.find("Z okna"), std::string::npos) << list;
}

// The address book is the running program's: changing it from the terminal is refused, and
// nothing changes in the program or in its file.
TEST_F(CliWithDesktopTest, ContactChangesAreRefusedWhileItRuns) {
    TNKontakty& contacts = desktop->objects().contacts;
    // The program's first exchange after its sign-in brings the account's three contacts.
    ASSERT_TRUE(WaitFor(
        [&] {
            auto lock = contacts.lock();
            return contacts.count() == 3;
        },
        kServiceTimeoutMs));
    const auto file = home->File("new.csv", "Nový kontakt,777000999\n");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"contacts", "import", file.string()}, {"sync"}}) {
        const CliResult r = RunBeside(command);
        EXPECT_EQ(r.code, cli::kDesktopRunning) << r;
        EXPECT_NE(r.err.find("Běží program SMS Virnel"), std::string::npos) << r;
    }
    {
        auto lock = contacts.lock();
        EXPECT_EQ(contacts.count(), 3);
    }
    const CliResult list = RunBeside({"contacts", "list"});
    EXPECT_EQ(list.code, cli::kDone) << list;
    EXPECT_EQ(list.out.find("Nový kontakt"), std::string::npos) << list;
}

} // namespace
