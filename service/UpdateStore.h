#pragma once

#include "service/Database.h"
#include "service/SigningKey.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// A file of an update as the administrator names it: its content and its target folder ("?" for
// the program folder, else folder names joined by "\").
struct UpdateFileSource {
    std::filesystem::path source;
    std::string folder = "?";
};

// A published version as the version check announces it.
struct PublishedUpdate {
    std::int64_t version = 0;
    std::string fileList;   // every name followed by ";"
    std::string folderList; // every folder followed by ";"
    std::string manifest;
    std::string signature; // Ed25519 of the manifest, 128 hex characters
};

struct UpdatePiece {
    std::int64_t fileSize = 0;
    std::string data;
    bool finished = false;
};

enum class PieceResult { Ok, UnknownFile, BadRange, Failed };

// Published updates: their files are copied into the data folder under numbered names (never
// under a name from outside), their manifest is signed when they are published.
class UpdateStore {
public:
    static constexpr std::int64_t kMaxFileSize = 512LL * 1024 * 1024;
    static constexpr std::size_t kMaxPieceLength = 1024 * 1024;

    UpdateStore(Database& db, std::filesystem::path folder, const SigningKey& key)
        : db_(db), folder_(std::move(folder)), key_(key) {}

    bool Publish(std::int64_t version, const std::vector<UpdateFileSource>& files,
                 std::string& error);
    // The newest published version above `version`.
    std::optional<PublishedUpdate> NewestAfter(std::int64_t version);
    // Up to maxLength bytes of a file of a published version from offset `from`.
    PieceResult ReadPiece(std::int64_t version, std::string_view name, std::int64_t from,
                          std::int64_t maxLength, UpdatePiece& piece);

private:
    Database& db_;
    std::filesystem::path folder_;
    const SigningKey& key_;
};

// File names travel unescaped in the client's download query and in ";"-separated lists, and
// folders end up below the client's program folder: only plain names are accepted.
bool IsSafeUpdateName(std::string_view name);
bool IsSafeUpdateFolder(std::string_view folder);

} // namespace kalvera
