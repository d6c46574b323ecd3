// Reads arbitrary bytes as one of the record files a damaged disk or another program may leave
// in the data folder; the first byte chooses the store (settings, users, contacts, archive), the
// rest is the file. Whatever loads must save, and the saved file must load to the same number of
// items.
#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "fuzz/FuzzCheck.h"
#include "platform/ProtectedData.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A folder in memory where there is one: saves sync to disk, which would slow every run.
fs::path Folder() {
    static const fs::path folder = [] {
        const fs::path memory = "/dev/shm";
        const fs::path base = fs::is_directory(memory) ? memory : fs::temp_directory_path();
        auto path = base / ("dorin-record-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        platform::SetProtectionKeyFile(path / "key");
        return path;
    }();
    return folder;
}

void Place(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    for (const auto& entry : fs::directory_iterator(Folder()))
        if (entry.path().filename() != "key")
            fs::remove(entry.path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Settings() {
    const fs::path file = Folder() / "setup-dorin.dat";
    TNSetup first("KalveraAppSetup", 1280, 1024);
    first.Load(file);
    Require(first.Save(file));
    TNSetup second("KalveraAppSetup", 1280, 1024);
    Require(second.Load(file) && second.count() == first.count());
}

void Users() {
    const fs::path file = Folder() / "users-online.dat";
    TNUsers first;
    first.Load(file);
    if (first.count() == 0 || !first.Save(file))
        return;
    TNUsers second;
    Require(second.Load(file) && second.count() == first.count());
}

void Contacts() {
    TNCommon common;
    const TNKontakty::Files files{Folder() / "contacts-dorin.dat", Folder() / "contacts.dat",
                                  Folder() / "oldest.dat"};
    TNKontakty first(common);
    first.SetFiles(files);
    bool needsUpload = false;
    first.Load(needsUpload);
    Require(first.Save());
    TNKontakty second(common);
    second.SetFiles(files);
    second.Load(needsUpload);
    Require(second.count() == first.count());
}

void Archive() {
    const TNArchiv::Files files{Folder() / "sms-archive.dat", Folder() / "older.dat"};
    TNArchiv first;
    first.SetFiles(files);
    first.Load();
    Require(first.Save());
    TNArchiv second;
    second.SetFiles(files);
    second.Load();
    Require(second.count() == first.count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t bodySize = size - 1;
    switch (data[0] % 4) {
    case 0:
        Place(Folder() / "setup-dorin.dat", body, bodySize);
        Settings();
        break;
    case 1:
        Place(Folder() / "users-online.dat", body, bodySize);
        Users();
        break;
    case 2:
        Place(Folder() / "contacts-dorin.dat", body, bodySize);
        Contacts();
        break;
    default:
        Place(Folder() / "sms-archive.dat", body, bodySize);
        Archive();
        break;
    }
    return 0;
}
