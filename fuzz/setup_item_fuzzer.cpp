// Reads arbitrary bytes as a sequence of typed items, as a damaged or hostile settings file would
// present them, and checks that every item read is whole and writes back to the same bytes.
#include "core/TNFile.h"
#include "fuzz/FuzzCheck.h"
#include "storage/TNSetupItem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TNFile MemoryFile(const std::uint8_t* data, std::size_t size) {
    // fmemopen refuses an empty buffer; one unused byte past the end keeps it valid.
    static std::vector<std::uint8_t> buffer;
    buffer.assign(data, data + size);
    buffer.push_back(0);
    TNFile file(fmemopen(buffer.data(), size == 0 ? 1 : size, "rb"), TNFile::Mode::Read);
    if (size == 0)
        file.Skip(1);
    return file;
}

// Writes the item to memory and returns the bytes.
std::vector<std::uint8_t> Written(const TNSetupItem& item) {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&bytes, &size);
    {
        TNFile file(stream, TNFile::Mode::Write);
        Require(item.WriteItem(file));
        Require(file.Close());
    }
    std::vector<std::uint8_t> result(bytes, bytes + size);
    std::free(bytes);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TNFile file = MemoryFile(data, size);
    std::size_t offset = 0;
    while (file.ok() && !file.atEnd()) {
        const std::uint64_t before = file.remaining();
        TNSetupItem item;
        if (!item.ReadItem(file)) {
            Require(item.type == 0 && item.intArray.empty() && item.stringList.count() == 0);
            break;
        }
        const std::size_t used = static_cast<std::size_t>(before - file.remaining());
        Require(used > 0);
        // Every type writes back the bytes it was read from, except that a boolean writes 0 or 1.
        const std::vector<std::uint8_t> again = Written(item);
        Require(again.size() == used);
        if (item.type != TNSetupItem::kBool)
            Require(std::memcmp(again.data(), data + offset, used) == 0);
        offset += used;
    }
    return 0;
}
