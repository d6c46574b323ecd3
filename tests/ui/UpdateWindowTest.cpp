// The automatic update in the whole desktop program: a version published on a real
// kalvera-service is downloaded while the window runs, shown in the version panel and the
// information bar, and installed when the user ends the program.
#include "tests/ui/DesktopFixture.h"
#include "update/TNUpdate.h"

#include <QEvent>
#include <QLabel>

#include <fstream>
#include <random>
#include <utility>

namespace fs = std::filesystem;

namespace {

const QString kDownloadingHint =
    QString::fromUtf8("Probíhá stahování dat pro automatickou aktualizaci...");
const QString kReadyHint = QString::fromUtf8(
    "Aktualizace je připravena k instalaci.\nInstalaci aktualizace zahájíte ukončením programu.");
const QString kDownloadedText = QString::fromUtf8(
    "Byla stažena data pro aktualizaci aplikace. Při ukončení bude program aktualizován.");

// Every look the panel takes, as its text colour and hint, in order.
class PanelLooks : public QObject {
public:
    explicit PanelLooks(QWidget& panel) : panel_(panel) { panel_.installEventFilter(this); }
    ~PanelLooks() override { panel_.removeEventFilter(this); }

    std::vector<std::pair<QColor, QString>> looks;

    // The position of the first look with the colour and hint after `from`, or -1.
    int Find(const QColor& colour, const QString& hint, int from = 0) const {
        for (int i = from; i < static_cast<int>(looks.size()); ++i) {
            if (looks[std::size_t(i)].first == colour && looks[std::size_t(i)].second == hint)
                return i;
        }
        return -1;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &panel_ &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ToolTipChange))
            looks.emplace_back(panel_.palette().color(QPalette::WindowText), panel_.toolTip());
        return false;
    }

private:
    QWidget& panel_;
};

std::string RandomBytes(std::size_t size) {
    std::mt19937 random(410);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

class UpdateWindowTest : public DesktopTest {
protected:
    ServiceFixture own;
    TempFolder sources;
};

TEST_F(UpdateWindowTest, APublishedVersionShowsInTheWindowAndKonecInstallsIt) {
    ASSERT_TRUE(own.ok()) << own.error();
    const std::optional<DemoCredentials> account = own.SeedDemo();
    ASSERT_TRUE(account.has_value());
    // Two pieces of the program, and a sound for the "Sounds" folder.
    const std::string program = RandomBytes(300000);
    const std::string sound = "RIFF a new sound";
    sources.Write("program.bin", program);
    sources.Write("info.wav", sound);
    ASSERT_TRUE(
        own.PublishUpdate(410, {{sources / "program.bin", "?"}, {sources / "info.wav", "Sounds"}}));

    fs::path programFolder;
    prepareProgramFolder = [&](const fs::path& folderOfProgram) {
        programFolder = folderOfProgram;
        std::ofstream(folderOfProgram / "program.bin", std::ios::binary) << "old program";
        // The installation's deployment values name the key that signs its updates.
        Application().deployment.updatePublicKey = own.updatePublicKey();
    };
    Open(own);
    StatusPanel* panel = window().statusView->panel(StatusBarView::kVersion);
    PanelLooks looks(*panel);
    // The sign-in's synchronisation announces version 410 and the download starts.
    SignIn(account->email, account->password);

    ASSERT_TRUE(
        WaitFor([&] { return window().labelInfo->text() == kDownloadedText; }, kServiceTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return panel->toolTip() == kReadyHint; }));
    const int silver = looks.Find(Rgb(TNUpdate::kSilver), kDownloadingHint);
    ASSERT_GE(silver, 0) << "silver while the pieces arrive";
    EXPECT_GE(looks.Find(Rgb(TNUpdate::kBlue), kReadyHint, silver + 1), 0) << "then blue";
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), Rgb(TNUpdate::kBlue));
    EXPECT_EQ(window().labelInfo->toolTip(),
              QString::fromUtf8("Kliknutím získáte více informací."));

    // Nothing is installed while the program runs.
    EXPECT_EQ(TempFolder::ReadFile(programFolder / "program.bin"), "old program");
    const fs::path state = desktop->objects().dirs.sharedUpdateFolder() / TNUpdate::kStateFile;
    EXPECT_TRUE(fs::exists(state));

    // "Konec", then what the program does once its window has closed.
    window().mnuKonec->trigger();
    desktop->Shutdown();
    EXPECT_TRUE(TempFolder::ReadFile(programFolder / "program.bin") == program);
    EXPECT_EQ(TempFolder::ReadFile(programFolder / "Sounds" / "info.wav"), sound);
    EXPECT_FALSE(fs::exists(state));
}

} // namespace
