// Reads arbitrary bytes as a number file chosen for import: every entry read is a non-empty token
// without a separator in it, and the entries are the file's tokens in order.
#include "addressbook/TNImport.h"
#include "fuzz/FuzzCheck.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// In memory where there is room for it: a disk would set the pace.
std::filesystem::path File() {
    static const std::filesystem::path file = [] {
        const std::filesystem::path memory = "/dev/shm";
        const auto base =
            std::filesystem::is_directory(memory) ? memory : std::filesystem::temp_directory_path();
        return base / ("dorin-import-fuzz-" + std::to_string(::getpid()) + ".txt");
    }();
    return file;
}

std::vector<std::string> Tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ',' || c == ';') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::ofstream(File(), std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    TNImport import;
    Require(import.ImportFile(File()) == TNImport::kImported);
    const std::vector<std::string> expected = Tokens(text);
    Require(import.count() == static_cast<int>(expected.size()));
    for (int i = 0; i < import.count(); ++i)
        Require(import[i].view() == expected[static_cast<std::size_t>(i)]);
    return 0;
}
