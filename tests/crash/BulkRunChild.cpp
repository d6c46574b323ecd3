// The program the bulk-run crash tests kill. Usage:
//   bulk_run_child <folder> <smsmanager-api> <ca-file> <kill-at-line>
// Sends the numbers of <folder>/numbers.txt through the SMSmanager client as the user
// jana@example.cz whose desktop is <folder>/home/Desktop, and kills itself (SIGKILL) when the
// run shows its <kill-at-line>-th progress line (0: never). A run cut short before goes on where
// its journal ends. At the end it prints "<result> <sent> <unsent> <uncertain>".
#include "addressbook/TNArchiv.h"
#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/TNString.h"
#include "net/HttpTransfer.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "sending/TNOdesilanaZprava.h"
#include "sending/TNSMSmanager.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"
#include "storage/TNUsers.h"
#include "tests/support/InstallationRoots.h"
#include "tests/support/RecordingPort.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kUsage = 2;

// Dies at the chosen line, as a crash at that point of the run would.
class KillingPort : public RecordingPort {
public:
    explicit KillingPort(int killAt) : killAt_(killAt) {}
    void AddProgressLine(const std::string& line) override {
        if (++lines_ == killAt_)
            std::raise(SIGKILL);
        RecordingPort::AddProgressLine(line);
    }

private:
    int killAt_;
    int lines_ = 0;
};

TNFolderRoots Roots(const std::filesystem::path& folder) {
    TNFolderRoots roots = InstallationRoots(folder);
    roots.mountRoot = folder;
    std::filesystem::create_directories(roots.desktop);
    return roots;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return kUsage;
    const std::filesystem::path folder = argv[1];
    net::Configure({argv[3], false});
    TNGlobalState g;
    KillingPort port(std::atoi(argv[4]));
    TNCommon common;
    TNDirs dirs(Roots(folder));
    dirs.SetFolderNames("Kalvera", "Dorin");
    dirs.SetFileNames("setup-dorin.dat", "contacts-dorin.dat");
    dirs.SetUserKey("jana@example.cz");
    if (!dirs.ResolveUserPaths())
        return kUsage;
    TNUsers users;
    TNSetup setup{"KalveraSetup", 1280, 1024};
    setup.SetText("SMSmanagerLogin", "firma", TNSetupItem::kText8);
    setup.SetText("SMSmanagerPass", "Heslo123", TNSetupItem::kText8);
    TNKontakty contacts{common};
    TNArchiv archive;
    TNGates gates;
    TNImport import;
    if (import.ImportFile(folder / "numbers.txt") != TNImport::kImported)
        return kUsage;
    TNContext ctx{g, port, common, dirs, users, setup, contacts, archive, gates, import, {}};
    ctx.service.smsManagerApiBase = argv[2];
    TNOdesilanaZprava zprava;
    zprava.text = TNString("Hromadna zprava");
    zprava.gateId = TNGates::kSmsManagerCheap;
    zprava.SetPending(true);
    TNSMSmanager client;
    const std::int32_t result = client.SendLowCost(ctx, zprava);
    std::printf("%d %d %d %d\n", result, zprava.bulk.sent, zprava.bulk.unsent,
                zprava.bulk.uncertain);
    return 0;
}
