#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The signed description of one published version: which files make it up, where they go and
// what each must hash to. The service signs the manifest's exact bytes with Ed25519; nothing of an
// update is used before the signature, the names and every file's size and SHA-256 have been
// checked against it.
//
//   DorinUpdate 1
//   version<TAB><version>
//   file<TAB><sha256 hex><TAB><size><TAB><folder><TAB><name>     (one line per file, in order)
namespace update {

struct ManifestFile {
    std::string sha256; // 64 lower-case hexadecimal characters
    std::int64_t size = 0;
    std::string folder; // "?" for the program folder, else safe names joined by "\"
    std::string name;
};

// The longest file of an update we accept (a program and its sounds are far smaller).
constexpr std::int64_t kMaxUpdateFileSize = 512LL * 1024 * 1024;

// A name that stays inside its folder: ASCII letters, digits, ".", "-" and "_", not starting
// with ".", at most 255 characters.
bool SafeName(std::string_view name);
// "?" or safe names joined by single "\".
bool SafeFolder(std::string_view folder);

// The manifest's files when it is well formed and names the version; nullopt otherwise.
std::optional<std::vector<ManifestFile>> ParseManifest(std::string_view manifest,
                                                       std::int32_t version);

// True when the signature (128 hex characters) is the Ed25519 signature of the manifest's bytes
// by the key (64 hex characters). A key or signature of any other form fails.
bool SignatureValid(std::string_view publicKeyHex, std::string_view manifest,
                    std::string_view signatureHex);

// SHA-256 of a file's content in lower-case hex; empty when it cannot be read.
std::string FileSha256Hex(const std::filesystem::path& file);

// The manifest's file list and folder list in the service's form ("a;b;"), to compare with the
// lists the version check names.
std::string FileListOf(const std::vector<ManifestFile>& files);
std::string FolderListOf(const std::vector<ManifestFile>& files);

} // namespace update
