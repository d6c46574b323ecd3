/*
 * Sets up the bulk import of recipient numbers: StartFolder picks where the file dialog opens from
 * the folder kept under kLastFolderKey. ReadFile stores that folder, reads the file into a
 * separate TNImport and moves it into the context only when it holds numbers. The two message
 * builders then describe the outcome.
 */
#include "app/BulkImport.h"

#include "addressbook/TNGates.h"
#include "addressbook/TNImport.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "platform/Messages.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"

#include <string>
#include <system_error>
#include <utility>

namespace bulk_import {

namespace {

// Stored text shorter than this is never tried as a folder, so an empty or near-empty setting
// falls back to the documents folder.
constexpr std::size_t kShortestStoredFolder = 3;

void TellImport(const TNString& text, platform::MessageIcon icon) {
    platform::ShowMessage(
        {TNImport::Caption().str(), text.str(), icon, platform::MessageButtons::Ok});
}

} // namespace

std::filesystem::path StartFolder(const TNSetup& setup, const TNDirs& dirs) {
    const std::string stored = setup.GetText(kLastFolderKey);
    std::error_code error;
    // The error_code overload does not throw; a folder that cannot be checked counts as missing.
    if (stored.size() >= kShortestStoredFolder && std::filesystem::is_directory(stored, error))
        return stored;
    return dirs.documentsFolder();
}

Outcome ReadFile(TNContext& ctx, const std::filesystem::path& file) {
    // The folder is remembered before reading, so even a failed import opens the dialog there next
    // time.
    ctx.setup.SetText(kLastFolderKey, file.parent_path().string(), TNSetupItem::kText16);
    Outcome outcome;
    // Read aside: a failed import leaves the list, and the compose page showing it, as they were.
    TNImport read;
    const int result = read.ImportFile(file);
    if (result == TNImport::kTooLarge) {
        TellImport(TNImport::MemoryErrorMessage(), platform::MessageIcon::Error);
        return outcome;
    }
    // Any other failure returns quietly with imported false and count 0, the list untouched.
    if (result != TNImport::kImported)
        return outcome;
    if (read.count() == 0) {
        TellImport(Cz("Vybraný soubor neobsahuje žádná telefonní čísla."),
                   platform::MessageIcon::Warning);
        return outcome;
    }
    // Entries are compared as CleanNumber makes them, so two spellings that clean to one number
    // count as one duplicate.
    outcome.duplicates = read.DropDuplicates(
        [](std::string_view entry) { return TNOdesilanaZprava::CleanNumber(entry).str(); });
    // Only here is the context's list replaced, after every check passed.
    ctx.import = std::move(read);
    outcome.count = ctx.import.count();
    outcome.imported = true;
    return outcome;
}

TNString RecipientCaption(int count) {
    return Cz("Import: " + std::to_string(count) + " kontaktů");
}

TNString SuccessMessage(const Outcome& outcome) {
    std::string text = "Import telefonních čísel byl úspěšně dokončen.\nNyní napište text zprávy, "
                       "vyberte jednu z bran ";
    text += TNGates::kSmsManagerBrand;
    text += ", napište text zprávy a zprávu odešlete.\nPočet importovaných kontaktů: " +
            std::to_string(outcome.count);
    // The duplicates line appears only when something was dropped.
    if (outcome.duplicates > 0)
        text += "\nVynechaná duplicitní čísla (na každé číslo se odešle jen jedna SMS): " +
                std::to_string(outcome.duplicates);
    return Cz(text);
}

} // namespace bulk_import
