/*
 * Writes or removes a desktop entry that starts the program, in a folder given at construction.
 * Set always deletes any existing entry first and then, when enabled, builds an Exec line from the
 * executable and argument, creates the folder and writes the entry through a temporary file and a
 * rename. The entry's file name comes from the name, reduced to safe characters. An empty folder
 * makes Exists false and Set fail.
 */
#include "platform/Autostart.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The file name keeps to letters, digits, '-', '_' and '.', as desktop file IDs should.
std::string FileStem(const std::string& name) {
    std::string stem;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        // Every other character becomes '-', so "My App" gives the stem "My-App".
        stem += plain ? c : '-';
    }
    return stem;
}

// One argument as the Exec key takes it: in double quotes, with '"', '`', '$' and '\' escaped by
// a backslash, '%' doubled (no field code), and then every backslash doubled again because the
// value is also a string of the desktop entry.
std::string QuotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        // Two backslashes go in here: the entry's string decoding leaves one, which escapes the
        // character for Exec, so `a$b` is written as `"a\\$b"`.
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        // Three backslashes plus the original make four, which the two decodings reduce to a
        // single literal backslash.
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

bool HasControlCharacter(const std::string& text) {
    // Newlines among these would split the entry's key lines, so any control character rejects the
    // text.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool WriteWhole(const fs::path& file, const std::string& content) {
    // The temporary sits beside the entry, so the rename stays within one folder.
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        out.flush();
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    // After a failed rename the temporary is deleted; because Set removed the old entry first, the
    // existence check then normally reports false.
    if (error)
        fs::remove(temporary, error);
    return fs::exists(file, error);
}

} // namespace

Autostart::Autostart(fs::path folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

fs::path Autostart::FolderIn(const fs::path& configHome) {
    return configHome.empty() ? fs::path() : configHome / "autostart";
}

fs::path Autostart::File() const {
    return folder_.empty() ? fs::path() : folder_ / (FileStem(name_) + ".desktop");
}

bool Autostart::Exists() const {
    std::error_code error;
    return !folder_.empty() && fs::exists(File(), error);
}

std::string Autostart::ExecLine(const fs::path& executable, const std::string& argument) {
    const std::string path = executable.string();
    if (path.empty() || HasControlCharacter(path) || HasControlCharacter(argument))
        return {};
    std::string line = QuotedArgument(path);
    if (!argument.empty())
        line += ' ' + QuotedArgument(argument);
    return line;
}

bool Autostart::Set(bool enabled, const fs::path& executable, const std::string& argument) const {
    if (folder_.empty())
        return false;
    std::error_code error;
    // Removing a file that is not there is not an error, so a first Set goes on.
    fs::remove(File(), error);
    if (error)
        return false;
    if (!enabled)
        return true;
    const std::string exec = ExecLine(executable, argument);
    // The name is written as the Name key, so it must not contain control characters either.
    if (exec.empty() || HasControlCharacter(name_))
        return false;
    fs::create_directories(folder_, error);
    if (error)
        return false;
    return WriteWhole(File(), "[Desktop Entry]\nType=Application\nName=" + name_ +
                                  "\nExec=" + exec + "\nTerminal=false\n");
}

} // namespace platform
