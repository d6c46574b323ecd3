/*
 * Exercises the automatic update end to end against a local service fixture. A published version
 * is checked, fetched in pieces into the update folder and recorded in a state file, then
 * installed into the program folder when the program closes. Each test builds a TNUpdateControl
 * from Settings(), whose sender goes over HTTP and can call afterReply after each reply. The tests
 * then read back the service's call log, the port's recorded notices and panels, and the folders'
 * contents. RefusedUpdateTest adds a second server and an Ed25519 key of its own, so it can serve
 * and sign forged version checks, and it expects every refused update to leave the program folder
 * unchanged.
 */
#include "core/Win1250.h"
#include "net/HttpTransfer.h"
#include "net/TNSync.h"
#include "net/TNWeb.h"
#include "storage/TNSetupItem.h"
#include "tests/net/NetTestSupport.h"
#include "tests/sending/SendingTestSupport.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/ServiceFixture.h"
#include "update/UpdateControl.h"
#include "update/UpdateManifest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Writes two lowercase hex digits per byte, high nibble first, so the byte 0xA3 becomes "a3" and a
// 32-byte key gives 64 characters.
std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 15]);
    }
    return hex;
}

// An Ed25519 key of the test's own, to sign version checks the real service would never send.
class TestSigner {
public:
    // Generates a fresh Ed25519 key pair for each signer, and the unique_ptr frees it with
    // EVP_PKEY_free.
    TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

    std::string PublicKeyHex() const {
        unsigned char raw[32];
        // An Ed25519 raw public key is 32 bytes, and a missing key or a failed read yields an
        // empty string.
        std::size_t length = sizeof raw;
        if (!key_ || EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1)
            return {};
        return Hex(raw, length);
    }
    // Ed25519 signs the message in one pass, so EVP_DigestSign takes the whole text with no digest
    // named. The 64-byte signature comes back as 128 hex characters, or as an empty string on any
    // failure.
    std::string Sign(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t length = sizeof signature;
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), signature, &length,
                           reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()) != 1)
            return {};
        return Hex(signature, length);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Builds one field of a version check as [name:value:], putting a backslash before each backslash
// and closing bracket in the value; for example Record("A", "x]y") gives [A:x\]y:].
std::string Record(const std::string& name, const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\' || c == ']')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return "[" + name + ":" + escaped + ":]";
}

// The folder's files and their contents, to see that nothing in it changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // Walks subfolders too and keys each entry by its path relative to the folder. Entries that
    // are not regular files get the "<folder>" mark, so comparing two snapshots catches added,
    // removed and changed entries alike.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        files[relative] = entry.is_regular_file() ? TempFolder::ReadFile(entry.path()) : "<folder>";
    }
    return files;
}

// The names of a snapshot's files, for a failure message (their contents would flood it).
std::string Names(const std::map<std::string, std::string>& snapshot) {
    std::string names;
    for (const auto& entry : snapshot)
        names += entry.first + " ";
    return names;
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp ends it early, and gtest then does not run the test body.
        ASSERT_TRUE(service.ok()) << service.error();
        net::Configure({});
        net::AllowTransfers();
        // The fixed seed makes the 600000 pseudo-random bytes the same on every run, so the piece
        // offsets and the installed content can be checked exactly.
        std::mt19937 random(410);
        big.resize(600000);
        for (char& c : big)
            c = static_cast<char>(random() & 0xff);
        // The record's own markers where the pieces meet.
        big.replace(249998, 3, ":]\\");
        // Pieces are 250000 bytes long. The three bytes written at 249998 sit on the first
        // boundary (249998 and 249999 in the first piece, 250000 in the second), and these two sit
        // on the second boundary at 499999 and 500000.
        big.replace(499999, 2, "]:");
        sources.Write("program.bin", big);
        sources.Write("info.wav", small);
        fs::create_directories(programFolder());
        // An existing program file with different content lets a test tell, by reading it, whether
        // an installation replaced it or left it alone.
        std::ofstream(programFolder() / "program.bin", std::ios::binary) << "old program";
        // Every test starts signed in with automatic update on, and the tests that need another
        // case change these themselves.
        world.g.loggedIn = 1;
        SetAutomaticUpdate(true);
    }
    void TearDown() override { net::AllowTransfers(); }

    fs::path programFolder() const { return world.folder.path() / "program"; }
    fs::path updateFolder() const { return world.folder.path() / "Update"; }

    void SetAutomaticUpdate(bool on) {
        // Stored as a boolean setup item; turning it off makes a check bring only the new-version
        // notice, as a later test shows.
        world.setup.SetInt("PovolitAutomatickouAktualizaci", on ? 1 : 0, TNSetupItem::kBool);
    }

    // Publishes version 410 with two files: program.bin under the folder "?", which ends up at the
    // top of the program folder, and info.wav under Sounds.
    bool Publish() {
        return service.PublishUpdate(
            410, {{sources / "program.bin", "?"}, {sources / "info.wav", "Sounds"}});
    }

    TNUpdateSettings Settings() const {
        TNUpdateSettings settings;
        // Both URLs point at the local service fixture, and the key is the service's own update
        // key, so its checks pass verification.
        settings.updateUrl = service.httpUrl() + "/api/get-update.php";
        settings.downloadUrl = service.httpUrl() + "/api/download.php";
        settings.publicKeyHex = service.updatePublicKey();
        settings.updateFolder = updateFolder();
        settings.programFolder = programFolder();
        // Retry pauses of 1 to 4 ms keep the repeated fetches of a refused file from slowing the
        // tests.
        settings.firstRetryPause = std::chrono::milliseconds(1);
        settings.longestRetryPause = std::chrono::milliseconds(4);
        return settings;
    }

    // A control whose requests go to the network as the program's do.
    std::unique_ptr<TNUpdateControl> Control(TNUpdateSettings settings,
                                             TNUpdateControl::IdleSeconds idle = {}) {
        // Each request goes through HttpSend and then calls afterReply, if it is set, with the
        // URL, which lets a test act between one reply and the next. The lambda captures this, so
        // the control must not outlive the fixture.
        auto sender = [this](std::string_view url, TNWebData& items) {
            const TNString reply = HttpSend({}, url, &items, true);
            if (afterReply)
                afterReply(std::string(url));
            return reply;
        };
        return std::make_unique<TNUpdateControl>(world.ctx, std::move(settings), std::move(idle),
                                                 sender);
    }

    // The service's call log: the fields of every call of the request, in order (time, request,
    // AppID, AppPrefix, Version, File, From, MaxLength).
    std::vector<std::vector<std::string>> CallsOf(const std::string& request) const {
        // Reads the service's whole log each time, so the result covers every call since the
        // fixture started, including those of earlier controls in the same test.
        const auto listed = service.Run({"--list-calls"});
        // Uses EXPECT rather than ASSERT, since gtest's fatal assertions compile only in functions
        // returning void.
        EXPECT_EQ(listed.exitCode, 0) << listed.errors;
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(listed.output);
        std::string line;
        std::getline(lines, line); // the header
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string field; std::getline(row, field, '\t');)
                fields.push_back(field);
            // Drops rows of any other length, such as a blank line, before the request field at
            // index 1 is compared.
            if (fields.size() == 8 && fields[1] == request)
                calls.push_back(fields);
        }
        return calls;
    }

    // The From of every piece the service was asked for of the file, in order.
    std::vector<std::string> PiecesOf(const std::string& file) const {
        std::vector<std::string> from;
        for (const auto& call : CallsOf("download")) {
            // Index 5 is File and index 6 is From, the offset each piece was requested at.
            if (call[5] == file)
                from.push_back(call[6]);
        }
        return from;
    }

    int NoticesOf(int kind) const {
        int n = 0;
        // Counts the recorded QueueNotice calls whose kind, held in first, matches.
        for (const PortCall& call : world.port.CallsOf("QueueNotice"))
            n += call.first == kind ? 1 : 0;
        return n;
    }

    void ExpectInstalled() {
        // Compares with == inside EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print
        // 600000 random bytes.
        EXPECT_TRUE(TempFolder::ReadFile(programFolder() / "program.bin") == big);
        EXPECT_EQ(TempFolder::ReadFile(programFolder() / "Sounds" / "info.wav"), small);
        // The state file is removed once the update is installed.
        EXPECT_FALSE(fs::exists(updateFolder() / TNUpdate::kStateFile));
    }

    ServiceFixture service;
    SendingWorld world;
    TempFolder sources;
    std::string big;
    std::string small = "Zvuk\n";
    // Empty by default, in which case the sender skips it.
    std::function<void(const std::string&)> afterReply;
};

TEST_F(UpdateTest, APublishedVersionArrivesInPiecesAndIsInstalledWhenTheProgramEnds) {
    ASSERT_TRUE(Publish());
    auto control = Control(Settings());
    // The check runs to completion within this call: by the time it returns, the pieces have been
    // requested and the state says complete.
    control->update().CheckForUpdate();

    // 600000 bytes in pieces of at most 250000 are requested at offsets 0, 250000 and 500000, with
    // a last piece of 100000 bytes. The 5-byte info.wav needs only one piece.
    EXPECT_EQ(PiecesOf("program.bin"), (std::vector<std::string>{"0", "250000", "500000"}));
    EXPECT_EQ(PiecesOf("info.wav"), (std::vector<std::string>{"0"}));
    for (const auto& call : CallsOf("download")) {
        EXPECT_EQ(call[7], "250000") << "MaxLength";
        EXPECT_EQ(call[4], "410") << "Version";
        EXPECT_EQ(call[2], "15") << "AppID";
    }
    // A second TNUpdate with the same settings reads back the state file the control wrote, so the
    // progress is shown to persist in the update folder.
    TNUpdate stored(world.g, world.port, Settings());
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.version, 410);
    EXPECT_TRUE(stored.started);
    EXPECT_TRUE(stored.complete);
    EXPECT_EQ(stored.spareText.str(), "NepouzitePoleAdresa");
    // The file list is stored as each name followed by a semicolon, in publishing order.
    EXPECT_EQ(stored.fileList.str(), "program.bin;info.wav;");
    ASSERT_EQ(stored.count(), 2);
    EXPECT_TRUE(stored.file(0).downloaded);
    EXPECT_EQ(stored.file(0).size, 600000);
    // A have value equal to size, 600000 of 600000, goes with downloaded being true.
    EXPECT_EQ(stored.file(0).have, 600000);
    EXPECT_EQ(stored.file(1).folder.str(), "Sounds");

    // The version panel: silver while downloading, blue once ready, with their hints.
    const auto panels = world.port.CallsOf("SetStatusPanel");
    ASSERT_FALSE(panels.empty());
    EXPECT_EQ(panels.front().hint,
              ToWin1250("Probíhá stahování dat pro automatickou aktualizaci..."));
    EXPECT_EQ(panels.back().hint, ToWin1250("Aktualizace je připravena k instalaci.\nInstalaci "
                                            "aktualizace zahájíte ukončením programu."));
    EXPECT_EQ(world.port.ColourOf("panelVersion"), TNUpdate::kBlue);
    ASSERT_EQ(NoticesOf(TNUpdate::kUpdateDownloadedNotice), 1);
    EXPECT_EQ(world.port.CallsOf("QueueNotice").back().text,
              ToWin1250("Byla stažena data pro aktualizaci aplikace. Při ukončení bude program "
                        "aktualizován."));
    EXPECT_TRUE(world.g.exitRequested);

    // The files reach the program folder only here, when the program closes.
    ASSERT_TRUE(control->InstallAtClose());
    ExpectInstalled();
}

TEST_F(UpdateTest, TheServicesErrorTextEndsTheCheckInAMessageBox) {
    RecordedMessages boxes;
    auto control = Control(Settings());
    // Nothing was published in this test, so the service answers the check with its error text.
    control->update().CheckForUpdate();
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].title, ToWin1250("Chyba Automatické aktualizace"));
    EXPECT_EQ(boxes.messages[0].text,
              ToWin1250("Pro vaši verzi programu není k dispozici žádná novější verze."));
    EXPECT_EQ(world.port.Count("ShowApplication"), 1);
    // The check stops at the error: no piece is requested and no folder for version 410 is made.
    EXPECT_EQ(PiecesOf("program.bin").size(), 0u);
    EXPECT_FALSE(fs::exists(updateFolder() / "410"));
}

// The installation renames the staged files over the program's one by one. Whichever rename
// fails, the program folder is left exactly as it was: the replaced files are kept until every
// rename succeeded and are put back otherwise. A file the update adds takes the mode its content
// asks for (a program or a script is executable); a replaced one keeps the mode it had.
TEST_F(UpdateTest, AnInstallationIsAllOrNothingWhicheverRenameFails) {
    sources.Write("helper", "#!/bin/sh\necho ok\n");
    sources.Write("readme.txt", "Dorin 4.10\n");
    ASSERT_TRUE(service.PublishUpdate(410, {{sources / "program.bin", "?"},
                                            {sources / "info.wav", "Sounds"},
                                            {sources / "helper", "?"},
                                            {sources / "readme.txt", "Docs"}}));
    // Keeps only the permission bits, as an unsigned number comparable with octal literals such as
    // 0750.
    const auto mode = [](const fs::path& path) {
        return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
    };
    // A mode other than 0755 or 0644, so a kept mode can be told apart from a newly assigned one.
    fs::permissions(programFolder() / "program.bin", static_cast<fs::perms>(0750));
    const auto before = Snapshot(programFolder());

    // The whole installation takes six renames: the old program and the old sound aside, and the
    // four files in.
    for (int failing = 1; failing <= 6; ++failing) {
        SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
        int renames = 0;
        TNUpdateSettings settings = Settings();
        // Fails exactly the failing-th rename of this run and performs all the others, so each
        // iteration breaks the installation at a different step. Returning false stands for a
        // failed rename.
        settings.rename = [&](const fs::path& from, const fs::path& to) {
            if (++renames == failing)
                return false;
            std::error_code error;
            fs::rename(from, to, error);
            return !error;
        };
        // A new control for each iteration, because its settings carry this iteration's rename
        // lambda.
        auto control = Control(settings);
        control->update().CheckForUpdate();
        // Asserts here because, without a staged update, InstallAtClose would return false for
        // another reason and the iteration would prove nothing.
        ASSERT_TRUE(control->update().ReadyToInstall());
        EXPECT_FALSE(control->InstallAtClose());
        const auto after = Snapshot(programFolder());
        // Only the names are printed on failure, since the contents include the 600000 random
        // bytes.
        EXPECT_TRUE(after == before) << "the program folder holds " << Names(after);
        EXPECT_EQ(mode(programFolder() / "program.bin"), 0750u);
    }

    int renames = 0;
    TNUpdateSettings settings = Settings();
    // Counts every rename and fails none, to confirm that the loop above covered all six.
    settings.rename = [&renames](const fs::path& from, const fs::path& to) {
        ++renames;
        std::error_code error;
        fs::rename(from, to, error);
        return !error;
    };
    auto control = Control(settings);
    control->update().CheckForUpdate();
    ASSERT_TRUE(control->InstallAtClose());
    EXPECT_EQ(renames, 6) << "every rename above was made to fail once";
    ExpectInstalled();
    EXPECT_EQ(TempFolder::ReadFile(programFolder() / "helper"), "#!/bin/sh\necho ok\n");
    EXPECT_EQ(mode(programFolder() / "program.bin"), 0750u);
    // helper starts with #!, so as a new file it becomes executable. readme.txt, also new, gets
    // 0644, while program.bin keeps the 0750 set above.
    EXPECT_EQ(mode(programFolder() / "helper"), 0755u);
    EXPECT_EQ(mode(programFolder() / "Docs" / "readme.txt"), 0644u);
    auto installed = Snapshot(programFolder());
    // Removes the expected new entries and everything that existed before. Anything left, such as
    // an old file set aside during the renames, fails the check.
    for (const char* name : {"program.bin", "helper", "Sounds/info.wav", "Docs", "Docs/readme.txt"})
        installed.erase(name);
    for (const auto& entry : before)
        installed.erase(entry.first);
    EXPECT_TRUE(installed.empty()) << "left beside: " << Names(installed);
}

TEST_F(UpdateTest, AShutdownOfTheSystemLeavesTheUpdateForLater) {
    ASSERT_TRUE(Publish());
    auto control = Control(Settings());
    control->update().CheckForUpdate();
    ASSERT_TRUE(control->update().ReadyToInstall());
    // A system shutdown without an exit request of the program's own leaves the staged update for
    // a later run.
    world.g.systemShutdown = true;
    world.g.exitRequested = false;
    EXPECT_FALSE(control->InstallAtClose());
    EXPECT_EQ(TempFolder::ReadFile(programFolder() / "program.bin"), "old program");
}

TEST_F(UpdateTest, ARunAfterAnInterruptedDownloadBeginsAgainFromNothing) {
    ASSERT_TRUE(Publish());
    auto first = Control(Settings());
    // Stops the first control after its first download reply, so exactly one piece of 250000 bytes
    // is on disk when it ends.
    afterReply = [&first](const std::string& url) {
        if (url.find("/download.php") != std::string::npos)
            first->update().RequestStop();
    };
    first->update().CheckForUpdate();
    EXPECT_FALSE(first->update().ReadyToInstall());
    EXPECT_EQ(fs::file_size(updateFolder() / "410" / "program.bin"), 250000u);
    // Destroys the first control before the second one starts; afterReply still refers to it,
    // which is why it is cleared next.
    first.reset();

    afterReply = nullptr;
    auto second = Control(Settings());
    second->update().CheckForUpdate();
    // The log keeps the first run's piece at 0 and then the second run's three pieces, so the
    // half-done file was fetched from 0 again rather than resumed at 250000.
    EXPECT_EQ(PiecesOf("program.bin"), (std::vector<std::string>{"0", "0", "250000", "500000"}));
    ASSERT_TRUE(second->InstallAtClose());
    ExpectInstalled();
}

TEST_F(UpdateTest, TwoIdleMinutesCloseTheProgramAndTheUpdateIsInstalled) {
    ASSERT_TRUE(Publish());
    // Atomic, so the callback can read these from whichever thread calls it.
    std::atomic<std::int64_t> idle = 0;
    std::atomic<bool> desktopTells = true;
    // Returns nullopt while desktopTells is false, standing for a desktop that cannot report the
    // session's idle time.
    auto control = Control(Settings(), [&idle, &desktopTells] {
        return desktopTells ? std::optional<std::int64_t>(idle.load()) : std::nullopt;
    });
    // Installing the control's hooks in the context is what lets AnnounceVersion reach this
    // control.
    world.ctx.updates = control->Hooks();
    AnnounceVersion(world.ctx, 410);
    // The download runs on the update thread.
    for (int i = 0; i < 6000 && !control->threadFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Up to 6000 waits of 10 ms give the thread 60 seconds before the assertion fails.
    ASSERT_TRUE(control->threadFinished());
    ASSERT_TRUE(control->update().ReadyToInstall());

    // Set before the idle checks to show that closing for the update clears it, which
    // InstallAtClose below needs, because a shutdown otherwise leaves the update for later.
    world.g.systemShutdown = true;
    // Where the desktop cannot tell the session's idle time, the program never closes by itself.
    desktopTells = false;
    idle = 100000;
    control->IdleCheck();
    EXPECT_EQ(world.g.windowRequest, 0);
    desktopTells = true;
    // 119 seconds is just below the limit and 120 reaches it, so the close is requested at exactly
    // two idle minutes.
    idle = 119;
    control->IdleCheck();
    EXPECT_EQ(world.g.windowRequest, 0);
    idle = 120;
    control->IdleCheck();
    EXPECT_EQ(world.g.windowRequest, TNUpdateControl::kCloseForUpdate);
    EXPECT_TRUE(world.g.exitRequested);
    EXPECT_FALSE(world.g.systemShutdown);

    // A newer version announced later in the run only brings the notice.
    AnnounceVersion(world.ctx, 411);
    EXPECT_EQ(NoticesOf(TNUpdate::kNewVersionNotice), 1);
    // The update thread is not started again for the newer version.
    EXPECT_FALSE(control->StartUpdateThread());

    ASSERT_TRUE(control->InstallAtClose());
    ExpectInstalled();
}

TEST_F(UpdateTest, WithoutAutomaticUpdateOrAKeyOnlyTheNoticeAppearsOncePerRun) {
    ASSERT_TRUE(Publish());
    struct Case {
        const char* name;
        bool automatic;
        std::string key;
    };
    // Either cause alone is enough to keep the control from checking or downloading.
    const Case cases[] = {{"automatic update off", false, service.updatePublicKey()},
                          {"no key configured", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the port's calls and the once-per-run notice state, so each case starts like a
        // fresh run.
        world.port.ClearCalls();
        world.g.newVersionNoticeShown = false;
        world.g.newestVersionSeen = 0;
        SetAutomaticUpdate(c.automatic);
        TNUpdateSettings settings = Settings();
        settings.publicKeyHex = c.key;
        auto control = Control(settings);
        world.ctx.updates = control->Hooks();
        AnnounceVersion(world.ctx, 410);
        // A second, newer announcement in the same run adds no second notice.
        AnnounceVersion(world.ctx, 411);
        // No thread was started, so it counts as finished at once, without waiting.
        EXPECT_TRUE(control->threadFinished());
        ASSERT_EQ(world.port.Count("QueueNotice"), 1);
        EXPECT_EQ(world.port.CallsOf("QueueNotice")[0].first, TNUpdate::kNewVersionNotice);
        EXPECT_EQ(world.port.CallsOf("QueueNotice")[0].text,
                  ToWin1250("Na internetu je pro Vás zdarma k dispozici aktualizace aplikace. "
                            "Stahujte ZDE."));
        EXPECT_FALSE(control->InstallAtClose());
    }
    // Across both cases, the service saw no version check and no download.
    EXPECT_TRUE(CallsOf("get-update").empty());
    EXPECT_TRUE(CallsOf("download").empty());
}

// A program folder the program may not write (a system-wide installation) is left to its owner.
// Tests run as root, whom permissions do not stop: a folder below a plain file cannot be written
// by anybody.
TEST_F(UpdateTest, AProgramFolderThatCannotBeWrittenBringsOnlyTheNotice) {
    ASSERT_TRUE(Publish());
    sources.Write("not-a-folder", "plain file");
    TNUpdateSettings settings = Settings();
    // Folders cannot be created under this path, because one of its components is a plain file.
    settings.programFolder = sources / "not-a-folder" / "program";
    auto control = Control(settings);
    control->update().CheckForUpdate();
    EXPECT_TRUE(CallsOf("download").empty()) << "nothing is fetched";
    EXPECT_FALSE(control->update().ReadyToInstall());
    EXPECT_FALSE(control->InstallAtClose());
    EXPECT_EQ(NoticesOf(TNUpdate::kNewVersionNotice), 1);
    EXPECT_EQ(NoticesOf(TNUpdate::kUpdateDownloadedNotice), 0);
    // Not even the state file is written for a folder the update cannot install into.
    EXPECT_FALSE(fs::exists(updateFolder() / TNUpdate::kStateFile));
}

TEST_F(UpdateTest, ASingleWindowsInstallerIsNeverDownloadedOrRun) {
    // A lone installer named UPDATE.EXE makes up the whole published version.
    sources.Write("UPDATE.EXE", "MZ installer");
    ASSERT_TRUE(service.PublishUpdate(410, {{sources / "UPDATE.EXE", "?"}}));
    auto control = Control(Settings());
    control->update().CheckForUpdate();
    EXPECT_EQ(PiecesOf("UPDATE.EXE").size(), 0u);
    EXPECT_EQ(NoticesOf(TNUpdate::kNewVersionNotice), 1);
    EXPECT_EQ(NoticesOf(TNUpdate::kUpdateDownloadedNotice), 0);
    EXPECT_FALSE(control->InstallAtClose());
    EXPECT_FALSE(fs::exists(programFolder() / "UPDATE.EXE"));
}

// Version checks that the real service would never send, signed with the test's own key.
class RefusedUpdateTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before going on.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(certificate.ok);
        // A second server, using the certificate made in the keys folder, that serves whatever
        // version check a case sets.
        fixture = std::make_unique<FixtureServer>(certificate.pem, certificate.key);
        ASSERT_TRUE(fixture->ok());
    }

    // One manifest line: the file's SHA-256 in hex, its size in bytes, its folder and its name.
    struct Entry {
        std::string sha256;
        std::size_t size;
        std::string folder;
        std::string name;
    };
    std::vector<Entry> TrueEntries() const {
        // The published files as they truly are, so a case can change a single field.
        return {{update::FileSha256Hex(sources / "program.bin"), big.size(), "?", "program.bin"},
                {update::FileSha256Hex(sources / "info.wav"), small.size(), "Sounds", "info.wav"}};
    }
    // A version check of NewVersion 410 whose manifest names `manifestVersion` and the entries.
    std::string ForgedCheck(const std::vector<Entry>& entries, int manifestVersion = 410) const {
        // For example, one entry for program.bin adds the line file, its hash, 600000, ? and
        // program.bin, separated by tabs and ended by a newline.
        std::string manifest = "DorinUpdate 1\nversion\t" + std::to_string(manifestVersion) + "\n";
        std::string files;
        std::string folders;
        for (const Entry& e : entries) {
            manifest += "file\t" + e.sha256 + "\t" + std::to_string(e.size) + "\t" + e.folder +
                        "\t" + e.name + "\n";
            files += e.name + ";";
            folders += e.folder + ";";
        }
        // NewVersion is always 410, while the manifest's version may differ. The signature is made
        // by the test's key over the exact manifest text.
        return Record("NewVersion", "410") + Record("FileList", files) +
               Record("FolderList", folders) + Record("Manifest", manifest) +
               Record("ManifestSignature", signer.Sign(manifest));
    }
    // Only the check goes to the second server, and only the test's key verifies it, while
    // downloads still come from the real service.
    TNUpdateSettings ForgedSettings() const {
        TNUpdateSettings settings = Settings();
        settings.updateUrl = fixture->HttpUrl("/check");
        settings.publicKeyHex = signer.PublicKeyHex();
        return settings;
    }
    void FlipByteOfPublishedProgram() const {
        // Flips the lowest bit of byte 300000, which lies in the second piece, in each stored file
        // whose length equals the program's, without changing its size.
        for (const auto& entry : fs::directory_iterator(service.dataFolder() / "updates" / "410")) {
            std::string bytes = TempFolder::ReadFile(entry.path());
            if (bytes.size() != big.size())
                continue;
            bytes[300000] = static_cast<char>(bytes[300000] ^ 1);
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
        }
    }

    TempFolder keys;
    // Declared after keys, so that folder already exists when the certificate is made in it;
    // members are constructed in declaration order.
    Certificate certificate{keys.path()};
    std::unique_ptr<FixtureServer> fixture;
    TestSigner signer;
};

TEST_F(RefusedUpdateTest, ATamperedUpdateNeverReachesTheProgramFolder) {
    ASSERT_TRUE(Publish());
    const std::vector<Entry> good = TrueEntries();
    struct Case {
        const char* name;
        std::function<TNUpdateSettings()> arrange;
    };
    // Each case returns the settings for its own control and may first set the second server's
    // reply.
    const Case cases[] = {
        {"a signature by another key",
         [&] {
             TNUpdateSettings settings = Settings();
             // The real service's signed check, verified with the test's key instead of the
             // service's.
             settings.publicKeyHex = signer.PublicKeyHex();
             return settings;
         }},
        {"a wrong size",
         [&] {
             std::vector<Entry> entries = good;
             // The manifest claims 600001 bytes for a file of 600000.
             entries[0].size += 1;
             fixture->SetCheckBody(ForgedCheck(entries));
             return ForgedSettings();
         }},
        {"a manifest for another version",
         [&] {
             // The manifest is validly signed but names version 411, while the check offers 410.
             fixture->SetCheckBody(ForgedCheck(good, 411));
             return ForgedSettings();
         }},
        {"a name leaving the folder",
         [&] {
             std::vector<Entry> entries = good;
             // A name that would place the file one level above its folder; the file's absence
             // there is checked after each case.
             entries[1].name = "../info.wav";
             fixture->SetCheckBody(ForgedCheck(entries));
             return ForgedSettings();
         }},
        {"an absolute folder",
         [&] {
             std::vector<Entry> entries = good;
             // An absolute folder outside the program folder; its absence is checked after each
             // case.
             entries[1].folder = (world.folder.path() / "elsewhere").string();
             fixture->SetCheckBody(ForgedCheck(entries));
             return ForgedSettings();
         }},
        {"a flipped byte in a published file",
         [&] {
             // Changes the stored file after publishing, so the check and its manifest are genuine
             // but the downloaded content no longer matches its hash. The change stays for the
             // rest of the test, and this case comes last.
             FlipByteOfPublishedProgram();
             return Settings();
         }},
    };
    const auto before = Snapshot(programFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.port.ClearCalls();
        // Cleared for each case, because the first test shows a ready update sets it.
        world.g.exitRequested = false;
        auto control = Control(c.arrange());
        control->update().CheckForUpdate();
        EXPECT_FALSE(control->update().ReadyToInstall());
        EXPECT_FALSE(control->InstallAtClose());
        const auto after = Snapshot(programFolder());
        EXPECT_TRUE(after == before) << "the program folder holds " << Names(after);
        EXPECT_FALSE(fs::exists(world.folder.path() / "elsewhere"));
        EXPECT_FALSE(fs::exists(world.folder.path() / "info.wav"));
        EXPECT_EQ(NoticesOf(TNUpdate::kUpdateDownloadedNotice), 0);
        EXPECT_FALSE(world.g.exitRequested);
        // The version panel must not take the colour of a ready update.
        EXPECT_NE(world.port.ColourOf("panelVersion"), std::optional<unsigned>(TNUpdate::kBlue));
    }
    // The tampered program was fetched again a bounded number of times, then given up.
    EXPECT_GE(PiecesOf("program.bin").size(), 3u);
}

} // namespace
