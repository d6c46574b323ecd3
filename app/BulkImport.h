#pragma once

#include "core/TNString.h"

#include <filesystem>

class TNDirs;
class TNSetup;
struct TNContext;

// The import of recipient numbers from a text file for bulk sending: where the file dialog
// opens, the reading of the chosen file, and what the user is told.
namespace bulk_import {

inline constexpr const char* kLastFolderKey = "Import_LastFolder";

// The folder of the last imported file when its stored text is longer than two characters and
// the folder still exists; otherwise the user's documents.
std::filesystem::path StartFolder(const TNSetup& setup, const TNDirs& dirs);

struct Outcome {
    bool imported = false;
    int count = 0;
    // Entries that were the same number as an earlier one once cleaned for sending; each number
    // costs money, so it is sent once.
    int duplicates = 0;
};

// The chosen file: its folder remembered, its numbers read into the import list with duplicates
// dropped. A file too large for the list, and a file without any number, are explained to the
// user; these and a file that cannot be read leave the list as it was.
Outcome ReadFile(TNContext& ctx, const std::filesystem::path& file);

// "Import: N kontaktů", shown in the disabled recipient box while the list is loaded.
TNString RecipientCaption(int count);
// The success message, naming the count and the duplicates dropped.
TNString SuccessMessage(const Outcome& outcome);

} // namespace bulk_import
