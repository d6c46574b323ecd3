/*
 * Reads a text file of recipient numbers into a string list, in two passes over the whole file
 * held in memory. The first pass counts separators so that an oversized list is refused before the
 * current list changes. The second pass cuts out the tokens. DropDuplicates then thins the list by
 * a key the caller supplies.
 */
#include "addressbook/TNImport.h"

#include "core/TNFile.h"
#include "core/Win1250.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

bool IsCountedSeparator(char c) {
    return c == '\n' || c == ',' || c == ';';
}

// A carriage return also ends a token, though it was never counted ahead.
bool IsSeparator(char c) {
    return IsCountedSeparator(c) || c == '\r';
}

} // namespace

bool TNImport::Resize(int n) {
    if (n < 0 || n > kMaxEntries)
        return false;
    entries_.Resize(n);
    return true;
}

int TNImport::ImportFile(const std::filesystem::path& path) {
    TNFile file(path, TNFile::Mode::Read);
    if (!file.isOpen())
        return kCannotOpen;
    // The size is checked before the buffer is allocated, so an oversized file takes no memory.
    if (file.remaining() > kMaxFileBytes)
        return kTooLarge;
    std::string bytes(static_cast<std::size_t>(file.remaining()), '\0');
    if (!file.ReadBytes(bytes.data(), bytes.size()))
        return kCannotOpen;

    // First pass: a file with more entries than the list may hold is refused before the list
    // changes.
    const auto expected = std::count_if(bytes.begin(), bytes.end(), IsCountedSeparator);
    // Carriage returns are not counted, so a CRLF ending counts once; the tokens can still
    // outnumber the count (one after the last separator, or lines ended by a bare carriage
    // return), hence the second check in the loop.
    if (expected > kMaxEntries)
        return kTooLarge;
    entries_.Clear();
    // Second pass: the tokens themselves.
    std::size_t start = 0;
    // i runs up to bytes.size() itself, so a last token without a trailing separator is still
    // taken; in "1,,2" the empty token between the commas is skipped because i equals start.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !IsSeparator(bytes[i]))
            continue;
        if (i > start) {
            // Returning here leaves the entries read so far in the list.
            if (entries_.count() == kMaxEntries)
                return kTooLarge;
            entries_.Add(std::string_view(bytes).substr(start, i - start));
        }
        start = i + 1;
    }
    return kImported;
}

int TNImport::DropDuplicates(const std::function<std::string(std::string_view)>& key) {
    std::unordered_set<std::string> seen;
    TNStringList kept;
    for (int i = 0; i < entries_.count(); ++i)
        if (seen.insert(key(entries_[i].view())).second)
            kept.Add(entries_[i].view());
    const int dropped = entries_.count() - kept.count();
    entries_ = std::move(kept);
    return dropped;
}

TNString TNImport::MemoryErrorMessage() {
    return Cz("Nepodařilo se alokovat paměť pro import kontaktů.\nBuď nemáte v počítači dostatek "
              "volné paměti RAM nebo se jedná o technickou závadu aplikace.\nPro více informací "
              "kontaktujte technickou podporu.");
}

TNString TNImport::Caption() {
    return Cz("Import");
}
