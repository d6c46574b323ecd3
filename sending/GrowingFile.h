#pragma once

#include <filesystem>
#include <string_view>

// Adds bytes at the end of a file that exists, without rewriting what it holds. False when the
// file is missing (it is never created here, so a file the user removed does not come back with
// only its tail) or the write fails. The bytes are handed to the system before it returns, so a
// killed program loses none of them; `durable` also waits until they are on disk, so that not
// even a power loss does.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes, bool durable);

// A file whose text only grows while a run goes on (the progress log, the unsent numbers): written
// whole and crash-safe the first time, then only the new bytes are added at its end, so a long run
// does not write everything again for every line. Whenever adding fails, or the path changes, the
// whole text is written again.
class GrowingFile {
public:
    // Brings the file at `path` to `whole`, whose last `added` bytes are new since the last call.
    // Best effort: false when it could not be written, and the next call writes it whole.
    bool Update(const std::filesystem::path& path, std::string_view whole, std::size_t added);
    // The next Update writes the whole text (a new text begins).
    void Restart() { written_.clear(); }

private:
    // The file that holds the whole text up to the last call; empty when none does.
    std::filesystem::path written_;
};
