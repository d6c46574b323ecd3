/*
 * Writes and reads the bulk-run journal as text lines. Begin writes the magic line and header
 * through WriteFileSafely, Step and Finish append one line each through AppendToFile, and Read
 * parses the file back into a Run by applying each complete line in order. The open_ flag gates
 * every append, so a journal that failed to begin or continue is never written to.
 */
#include "sending/BulkJournal.h"

#include "core/TNFile.h"
#include "sending/GrowingFile.h"
#include "storage/SafeFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

// Must be the first line exactly; Read rejects any file that starts otherwise.
constexpr std::string_view kMagic = "DorinBulkRun 1";
// A journal larger than this is no journal of ours.
constexpr std::uintmax_t kMaxJournalBytes = 64 * 1024 * 1024;

// Two lowercase digits per byte, high nibble first: byte 0x4A gives "4a", which keeps any text on
// one line.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Inverse of Hex; an odd length or any pair that is not two hex digits gives nullopt.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (error != std::errc() || end != hex.data() + i + 2)
            return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Accepts an index only within 0..count-1, so a step can only name a number listed before it: "3"
// with three numbers gives nullopt.
std::optional<int> Index(std::string_view text, std::size_t count) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        static_cast<std::size_t>(value) >= count)
        return std::nullopt;
    return value;
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
    std::error_code error;
    // The size is checked before anything is allocated, so an oversized file is refused without
    // being read.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxJournalBytes)
        return std::nullopt;
    TNFile file(path, TNFile::Mode::Read);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file.isOpen() || (size > 0 && !file.ReadBytes(bytes.data(), bytes.size())))
        return std::nullopt;
    return bytes;
}

// Applies one complete line; false for a line that is no part of a journal.
bool Apply(BulkJournal::Run& run, std::string_view line) {
    using Mark = BulkJournal::Mark;
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
    if (word == "user") {
        run.user = std::string(value);
    } else if (word == "gate") {
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), run.gateId);
        return error == std::errc() && end == value.data() + value.size();
    } else if (word == "text") {
        const std::optional<std::string> text = FromHex(value);
        if (!text)
            return false;
        run.text = TNString(*text);
    } else if (word == "number") {
        // Each number gets its Untried mark at once, keeping marks and numbers the same length.
        run.numbers.emplace_back(std::string(value));
        run.marks.push_back(Mark::Untried);
    } else if (word == "trying" || word == "sent" || word == "failed") {
        const std::optional<int> index = Index(value, run.numbers.size());
        if (!index)
            return false;
        Mark& mark = run.marks[static_cast<std::size_t>(*index)];
        // A later line for the same index overrides an earlier one: "trying 2" then "sent 2"
        // leaves Sent.
        mark = word == "trying" ? Mark::Uncertain : word == "sent" ? Mark::Sent : Mark::Failed;
    } else if (word == "end") {
        run.finished = true;
    } else {
        return false;
    }
    return true;
}

} // namespace

int BulkJournal::Run::Count(Mark mark) const {
    return static_cast<int>(std::count(marks.begin(), marks.end(), mark));
}

bool BulkJournal::Run::SameRun(const std::string& otherUser, std::int32_t otherGate,
                               const std::vector<TNString>& otherNumbers) const {
    if (user != otherUser || gateId != otherGate || numbers.size() != otherNumbers.size())
        return false;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i].view() != otherNumbers[i].view())
            return false;
    return true;
}

std::filesystem::path BulkJournal::PathBeside(const std::filesystem::path& unsentFile) {
    // An empty unsent-file path gives an empty journal path, which Read, Begin and Continue all
    // refuse.
    return unsentFile.empty() ? unsentFile : unsentFile.parent_path() / kFileName;
}

std::optional<BulkJournal::Run> BulkJournal::Read(const std::filesystem::path& path) {
    if (path.empty())
        return std::nullopt;
    const std::optional<std::string> bytes = ReadWhole(path);
    if (!bytes)
        return std::nullopt;
    std::string_view rest(*bytes);
    Run run;
    bool first = true;
    // Only lines ended by a line feed count: the last one may have been cut by a crash.
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kMagic)
                return std::nullopt;
            first = false;
        } else if (!Apply(run, line)) {
            return std::nullopt;
        }
    }
    // An empty file, or one without a complete first line, is no journal.
    if (first)
        return std::nullopt;
    return run;
}

bool BulkJournal::Close(const std::filesystem::path& path) {
    BulkJournal journal;
    // Continue checks that the file parses as a journal before "end" is appended.
    if (!journal.Continue(path))
        return false;
    journal.Finish();
    return true;
}

bool BulkJournal::Begin(const std::filesystem::path& path, const Run& run) {
    path_ = path;
    std::string header(kMagic);
    // The user and number lines are written raw and Read splits on line feeds, so they hold no
    // line feed; only the text is hex-encoded.
    header += "\nuser " + run.user + "\ngate " + std::to_string(run.gateId) + "\ntext " +
              Hex(run.text.view()) + "\n";
    for (const TNString& number : run.numbers) {
        header += "number ";
        header.append(number.view());
        header += "\n";
    }
    // open_ stays false when the header could not be written, and every later Append then does
    // nothing.
    open_ = !path.empty() && WriteFileSafely(path, [&header](TNFile& file) {
        return file.WriteBytes(header.data(), header.size());
    });
    return open_;
}

bool BulkJournal::Continue(const std::filesystem::path& path) {
    path_ = path;
    // The record is parsed only to check that it is ours; the Run is discarded and new steps go
    // after the existing lines.
    open_ = !path.empty() && Read(path).has_value();
    return open_;
}

void BulkJournal::Finish() {
    // Durable, so a finished run cannot come back as one cut short after a power loss.
    Append("end\n", true);
    open_ = false;
}

void BulkJournal::Step(const char* what, int index, bool durable) {
    // Builds lines such as "sent 4\n"; only Trying asks for a synced write.
    Append(std::string(what) + " " + std::to_string(index) + "\n", durable);
}

bool BulkJournal::Append(const std::string& line, bool durable) {
    // Handed to the system whole before the run takes its next step; a killed program loses
    // nothing handed over, a power loss nothing synced.
    return open_ && AppendToFile(path_, line, durable);
}
