// Reads arbitrary bytes as the update's outside input: with a first byte of 0 the rest is the
// progress file "update.dat" as a damaged disk may leave it; otherwise the rest is a reply of the
// version check whose manifest is parsed. Checks that a file that loads writes back and loads to
// the same state, and that no parsed manifest names a file outside the program folder.
#include "fuzz/FuzzCheck.h"
#include "net/TNGlobalState.h"
#include "net/TNWebData.h"
#include "net/TNWindowPort.h"
#include "update/TNUpdate.h"
#include "update/UpdateManifest.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// The update reads no control here; every call does nothing.
class NullPort : public TNWindowPort {
public:
    void SelectPage(const std::string&, const std::string&) override {}
    void SetText(const std::string&, const std::string&) override {}
    std::string Text(const std::string&) override { return {}; }
    void SetEnabled(const std::string&, bool) override {}
    void SetVisible(const std::string&, bool) override {}
    void SetTextColour(const std::string&, unsigned) override {}
    void SetItems(const std::string&, const std::vector<std::string>&) override {}
    void SetSelection(const std::string&, int) override {}
    int Selection(const std::string&) override { return -1; }
    void SetChecked(const std::string&, bool) override {}
    bool Checked(const std::string&) override { return false; }
    void AddProgressLine(const std::string&) override {}
    void ClearProgressLines() override {}
    void SetStatusPanel(int, const std::string&, const std::string&) override {}
    void SetConnectionIndicator(unsigned, unsigned, const std::string&) override {}
    void QueueNotice(const std::string&, int) override {}
    void RequestSound(int) override {}
    void ShowApplication() override {}
    void OpenDialogPage(const std::string&) override {}
    void RestartProgram(const std::string&) override {}
    void SetFocus(const std::string&) override {}
    void SetMaxLength(const std::string&, int) override {}
    int MaxLength(const std::string&) override { return 0; }
    void StartTimer(const std::string&, int, int) override {}
    void StopTimer(const std::string&) override {}
    void ShowLoginShape() override {}
    void ShowWorkingShape() override {}
    void SetBusyCursor(bool) override {}
    // There is only one thread here: it is the window thread.
    void RunOnWindowThread(std::function<void()> task) override { task(); }
};

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("dorin-update-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

void FuzzStateFile(const std::uint8_t* data, std::size_t size) {
    TNGlobalState g;
    NullPort port;
    TNUpdateSettings settings;
    settings.updateFolder = Folder();
    std::filesystem::remove(Folder() / TNUpdate::kStateFile);
    std::ofstream(Folder() / TNUpdate::kStateFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TNUpdate first(g, port, settings);
    if (!first.Load())
        return;
    Require(first.Save());
    TNUpdate second(g, port, settings);
    Require(second.Load());
    Require(second.version == first.version && second.count() == first.count() &&
            second.fileList.str() == first.fileList.str() &&
            second.folderList.str() == first.folderList.str());
    for (int i = 0; i < first.count(); ++i) {
        Require(second.file(i).name.str() == first.file(i).name.str() &&
                second.file(i).folder.str() == first.file(i).folder.str() &&
                second.file(i).size == first.file(i).size &&
                second.file(i).have == first.file(i).have);
    }
}

void FuzzReply(const std::uint8_t* data, std::size_t size) {
    TNWebData items;
    items.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const int manifest = items.Find("Manifest");
    const int version = items.Find("NewVersion");
    if (manifest < 0 || version < 0)
        return;
    const auto files =
        update::ParseManifest(items.item(manifest).value.view(), items.item(version).number);
    if (!files)
        return;
    for (const update::ManifestFile& file : *files) {
        Require(update::SafeName(file.name) && update::SafeFolder(file.folder));
        Require(file.size >= 0 && file.size <= update::kMaxUpdateFileSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] == 0)
        FuzzStateFile(data + 1, size - 1);
    else
        FuzzReply(data + 1, size - 1);
    return 0;
}
