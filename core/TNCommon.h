#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class TNFile;
class TNString;

// The small services every part shares: little-endian file integers, number parsing, file
// probing, the e-mail and password rules, the collation order, SHA-1, temporary file names and
// the user's idle time. One instance lives for the whole run.
class TNCommon {
public:
    static constexpr int kCollationSize = 327;
    static constexpr int kCollationRanked = 268;

    std::int32_t lastFileSize = 0;
    unsigned char collation[kCollationSize] = {};

    // Reads w (1-4) bytes as an unsigned little-endian number. A read past the end yields 0 and
    // marks the file failed.
    static std::uint32_t ReadUInt(int width, TNFile& file);
    static bool WriteUInt(std::uint32_t value, int width, TNFile& file);
    // The header of every record file: 2-byte magic length, magic bytes, 2-byte version.
    // ReadFileHeader returns the stored version when the magic matches, else 0.
    static int ReadFileHeader(const char* magic, TNFile& file);
    static bool WriteFileHeader(const char* magic, int version, TNFile& file);

    bool ProbeFile(const std::filesystem::path& path);
    static std::int64_t FileSize(const std::filesystem::path& path);
    static bool CopyFile(const std::filesystem::path& source,
                         const std::filesystem::path& destination);
    // Creates every folder of the path; "?" at the start means "nothing to do". Unlike the old
    // program, the current directory is not changed.
    static bool MakeDirectories(const std::string& path);
    // "<temp folder><prefix>_HHMMSSmmm.tmp"; shows "Nepodařilo se vytvořit dočasnou složku!…"
    // when the temporary folder cannot be created.
    std::string MakeTempFileName(const char* prefix);
    // The data folders layer tells where the temporary folder is (with a trailing separator).
    void SetTempFolderProvider(std::function<std::string()> provider);

    static std::uint32_t ParseDigits(const char* text);
    static std::int32_t ParseInt(const char* text);
    static bool IsInteger(const char* text);
    static int SplitHundreds(int value, int& remainder);
    static bool ContainsForeignChar(const char* text, const char* allowed);

    // Codes 0, -1 .. -9 and 1 (valid); shows the Czech explanation ("CHYBA") when asked.
    static int CheckEmail(const char* text, bool showMessage);
    // The Czech explanation for a code, Windows-1250, ending with the sample address line; empty
    // for codes without one.
    static std::string EmailErrorText(int code);
    static bool CheckPassword(const char* text);

    static constexpr const char* kCollationFileName = "znaky.dat";
    // Loads the first 327 bytes of the collation file ("znaky.dat"); a missing file leaves zeros.
    void LoadCollation(const std::filesystem::path& file);
    int CompareCollated(const char* a, const char* b) const;

    static std::string UrlEncode(std::string_view bytes);
    // 40 lower-case hexadecimal characters.
    static std::string Sha1Hex(const void* bytes, std::size_t length);

    static int OpenDocument(const char* pathOrUrl);
    static std::int64_t IdleSeconds();
    static std::int64_t LastInputSeconds();

private:
    std::function<std::string()> tempFolderProvider_;
};
