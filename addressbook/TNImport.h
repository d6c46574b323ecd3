#pragma once

#include "core/TNString.h"
#include "core/TNStringList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The recipient numbers read from a text file for bulk sending, as they stand in the file (no
// trimming, no checking: the sending side checks each number). While the list is not empty the
// compose page sends to every number in it.
class TNImport {
public:
    // ImportFile results.
    static constexpr int kImported = 1;
    static constexpr int kCannotOpen = 0;
    static constexpr int kTooLarge = -1; // the list is unchanged or holds the entries read so far

    // No list of recipients is anywhere near these; a larger file is refused rather than let it
    // take the memory of the computer.
    static constexpr std::uint64_t kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxEntries = 1'000'000;

    int count() const { return entries_.count(); }
    const TNString& operator[](int i) const { return entries_[i]; }

    // Empties the list: bulk mode ends.
    void Clear() { entries_.Clear(); }
    // The list becomes these numbers (a bulk run taken up again).
    void Assign(const std::vector<TNString>& numbers) {
        entries_.Clear();
        for (const TNString& number : numbers)
            entries_.Add(number.view());
    }
    // Sets the list to n entries, new ones empty. False for n out of range.
    bool Resize(int n);
    // Reads every token between line feeds, carriage returns, "," and ";" (empty ones skipped)
    // into the list, in file order. kImported also when the file holds no number.
    int ImportFile(const std::filesystem::path& path);

    // Keeps the first of the entries that give the same key, in file order; returns how many
    // entries went.
    int DropDuplicates(const std::function<std::string(std::string_view)>& key);

    // The message for kTooLarge and its caption ("Import").
    static TNString MemoryErrorMessage();
    static TNString Caption();

private:
    TNStringList entries_;
};
