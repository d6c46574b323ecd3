#pragma once

#include "core/TNString.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The record of a bulk run that survives a crash of the program: the run's user, gate, text and
// numbers, then one line per step: "trying n" before the request for the n-th number leaves,
// "sent n" or "failed n" once its reply is in, and "end" when the run is over. A run without its
// end was cut short; the next start or sign-in offers the numbers never tried. A number tried but
// never answered is uncertain: its message may have gone, so it is never sent again by itself.
//
// The header is written whole (crash-safe) before the first request; each step is appended before
// the run goes on, so a step on record happened. "trying n" is on disk before the request leaves,
// so that not even a power loss lets a number that may have gone out pass for one never tried. A
// last line cut short by a crash is ignored.
class BulkJournal {
public:
    enum class Mark { Untried, Uncertain, Sent, Failed };

    struct Run {
        std::string user;
        std::int32_t gateId = 0;
        TNString text;
        std::vector<TNString> numbers;
        std::vector<Mark> marks; // one per number
        bool finished = false;

        int Count(Mark mark) const;
        // The same user, gate and numbers: the text is the one the compose page holds.
        bool SameRun(const std::string& otherUser, std::int32_t otherGate,
                     const std::vector<TNString>& otherNumbers) const;
    };

    static constexpr const char* kFileName = "Neodeslano ze SMS Virnelu.journal";

    // Beside the unsent-number file.
    static std::filesystem::path PathBeside(const std::filesystem::path& unsentFile);
    // The run on record; nothing when there is no journal or it is no journal of ours.
    static std::optional<Run> Read(const std::filesystem::path& path);
    // Marks the run on record as over (the user declined to go on with it).
    static bool Close(const std::filesystem::path& path);

    // A new record for the run. False when it cannot be written; the run then goes on without.
    bool Begin(const std::filesystem::path& path, const Run& run);
    // Goes on with the record on file (a resumed run).
    bool Continue(const std::filesystem::path& path);
    void Trying(int index) { Step("trying", index, true); }
    void Sent(int index) { Step("sent", index, false); }
    void Failed(int index) { Step("failed", index, false); }
    void Finish();

private:
    void Step(const char* what, int index, bool durable);
    bool Append(const std::string& line, bool durable);

    std::filesystem::path path_;
    bool open_ = false;
};
