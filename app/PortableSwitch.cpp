/*
 * Switches the program between portable mode and local folders. ReadAtStart reads the flag before
 * any data is loaded. Confirm asks the user, first preparing the portable folder when entering the
 * mode; it returns true to enter, false to leave, and nothing when the user declines or the folder
 * cannot be made. Complete switches the folders, sets the menu check and writes every store again
 * under the paths of the mode now in force.
 */
#include "app/PortableSwitch.h"

#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNGlobalState.h"
#include "net/TNWindowPort.h"
#include "platform/Messages.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <filesystem>
#include <string>

namespace portable_mode {

namespace {

constexpr const char* kProgramUsersFolder = "Users";

// Converts the path to Windows-1250 so it can be joined with the converted message texts.
std::string Path(const std::filesystem::path& path) {
    return ToWin1250(path.string());
}

// True only for a Yes; any other answer counts as No.
bool Ask(const char* title, const std::string& text) {
    return platform::ShowMessage({Cz(title).str(), text, platform::MessageIcon::Question,
                                  platform::MessageButtons::YesNo}) == platform::MessageAnswer::Yes;
}

void Tell(const char* title, const std::string& text, platform::MessageIcon icon) {
    platform::ShowMessage({Cz(title).str(), text, icon, platform::MessageButtons::Ok});
}

// The warning shown before leaving the mode; Yes means leave.
bool ConfirmLeaving() {
    return Ask("Vypnutí režimu Portable",
               Cz("Po zrušení zaškrtnutí této volby budou veškerá data, která aplikace používá, "
                  "ukládána do lokálních složek v tomto počítači. To znamená, že aplikace bude "
                  "vázána na tento počítač až do doby, než opět aktivujete režim Portable.\n\nPo "
                  "potvrzení vypnutí režimu portable budou datové soubory automaticky uloženy do "
                  "lokálních složek.\n\nOpravdu si přejete nyní vypnout režim Portable?")
                   .str());
}

// Names the prepared folder in the question, so the user sees where the data will go before
// agreeing.
bool ConfirmEntering(const std::filesystem::path& folder) {
    return Ask("Podpora režimu Portable",
               Cz("Po zaškrtnutí této volby budou veškerá data, které aplikace používá, ukládána "
                  "do konfigurační složky, která bude vytvořena v kořenovém adresáři disku, na "
                  "kterém je aplikace nainstalována. Nyní tedy do složky ")
                       .str() +
                   Path(folder) +
                   Cz("\nDo této složky tedy musíte mít právo zápisu a kapacita složky (flash "
                      "disku) musí být dostatečná.\nFlash disk je pak možno přenášet mezi různými "
                      "počítači bez nutnosti importu dat.\n\nPo potvrzení aktivace režimu "
                      "portable budou datové soubory automaticky uloženy do určené složky.\n\n"
                      "Opravdu si přejete nyní aktivovat režim Portable?")
                       .str());
}

// Without its folder the mode would send the data where it cannot be written, and the next
// start would find none of it.
void ReportMissingFolder(const TNDirs& dirs) {
    // Names the drive root where the folder was to be made.
    Tell("Chyba",
         Cz("V kořenovém adresáři disku ").str() + Path(dirs.mountRoot()) +
             Cz(" se nepodařilo vytvořit konfigurační složku pro režim Portable.\nZkontrolujte, "
                "zda máte na tento disk právo zápisu a zda není plný. Režim Portable zůstává "
                "vypnutý.")
                 .str(),
         platform::MessageIcon::Error);
}

// Every store written anew by the paths of the mode now in force.
void StoreAll(TNContext& ctx) {
    // The users file is written in every case; the other stores belong to the signed-in user.
    ctx.users.Save(ctx.dirs.UsersFilePath());
    // A session that is ending still has its user's stores and paths.
    if (ctx.g.loggedIn == 0)
        return;
    ctx.setup.Save(ctx.dirs.settingsFile());
    {
        // Each store is pointed at the new paths and saved under its own lock; the contacts lock
        // is released before the archive's is taken.
        auto lock = ctx.contacts.lock();
        ctx.contacts.SetFiles(ctx.dirs);
        ctx.contacts.Save();
    }
    auto lock = ctx.archive.lock();
    ctx.archive.SetFiles(ctx.dirs);
    ctx.archive.Save();
}

} // namespace

// Returns whether the mode is on. In portable mode it also makes sure the Users folder under the
// program folder exists.
bool ReadAtStart(TNDirs& dirs) {
    if (!dirs.ReadPortableFlag())
        return false;
    TNDirs::EnsureDirectory(dirs.programFolder() / kProgramUsersFolder);
    return true;
}

std::optional<bool> Confirm(TNContext& ctx) {
    TNDirs& dirs = ctx.dirs;
    // Already portable: leaving needs no folder, and a Yes gives false.
    if (dirs.portableMode())
        return ConfirmLeaving() ? std::optional<bool>(false) : std::nullopt;
    // Entering: the folder is made before asking, so the question can name it and a failure is
    // reported instead of asked about.
    const std::filesystem::path folder = dirs.PreparePortableFolder();
    if (folder.empty()) {
        ReportMissingFolder(dirs);
        return std::nullopt;
    }
    return ConfirmEntering(folder) ? std::optional<bool>(true) : std::nullopt;
}

void Complete(TNContext& ctx, bool portable, bool report) {
    // The check mark is set from portableMode() after the switch, not from the requested mode, so
    // it shows the mode in force.
    const bool switched = ctx.dirs.SwitchMode(portable);
    ctx.port.SetChecked(kMenuItem, ctx.dirs.portableMode());
    // The restart advice appears only when the mode changed and the caller asked for a report.
    if (switched && report)
        Tell("Hotovo",
             portable ? Cz("Nastavení podpory přenosných disků bylo úspěšně změněno.\nDoporučujeme "
                           "ukončit a znovu spustit aplikaci.")
                            .str()
                      : Cz("Režim Portable byl vypnut a veškerá data aplikace se nyní budou "
                           "ukládat do lokálních složek v tomto počítači.\nDoporučujeme ukončit a "
                           "znovu spustit aplikaci.")
                            .str(),
             platform::MessageIcon::Warning);
    // The stores are written whether or not the mode changed, under the paths now in force.
    StoreAll(ctx);
}

} // namespace portable_mode
