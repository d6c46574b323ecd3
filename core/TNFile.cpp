#include "core/TNFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The largest piece of a file held in memory at a time.
constexpr std::uint64_t kReadPiece = 1 << 20;

} // namespace

TNFile::TNFile(const std::filesystem::path& path, Mode mode)
    : stream_(std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb")), mode_(mode) {
    // Reads go through our own buffer; the library's would only copy every byte once more.
    if (stream_ && mode == Mode::Read)
        std::setvbuf(stream_.get(), nullptr, _IONBF, 0);
    MeasureSize();
}

TNFile::TNFile(std::FILE* stream, Mode mode) : stream_(stream), mode_(mode) {
    MeasureSize();
}

void TNFile::MeasureSize() {
    if (!stream_ || mode_ != Mode::Read)
        return;
    std::FILE* f = stream_.get();
    const long start = std::ftell(f);
    if (start < 0 || std::fseek(f, 0, SEEK_END) != 0) {
        ok_ = false;
        return;
    }
    const long end = std::ftell(f);
    std::fseek(f, start, SEEK_SET);
    size_ = end > start ? static_cast<std::uint64_t>(end) : 0;
    position_ = static_cast<std::uint64_t>(start);
}

bool TNFile::Refill() {
    const std::uint64_t wanted = std::min(remaining(), kReadPiece);
    if (wanted == 0)
        return false;
    if (buffer_.size() < wanted)
        buffer_.resize(static_cast<std::size_t>(wanted));
    bufferStart_ = 0;
    bufferEnd_ = std::fread(buffer_.data(), 1, static_cast<std::size_t>(wanted), stream_.get());
    return bufferEnd_ > 0;
}

bool TNFile::ReadBytesSlowly(void* destination, std::size_t n) {
    if (!stream_ || !ok_ || mode_ != Mode::Read || n > remaining()) {
        ok_ = false;
        return false;
    }
    if (n == 0)
        return true;
    if (buffered() == 0 && Refill() && n <= buffered())
        return ReadBytes(destination, n);
    // A read across pieces: nothing is stored unless all n bytes are there, so a file that
    // ends early leaves the destination as it was.
    auto* out = static_cast<unsigned char*>(destination);
    std::vector<unsigned char> bytes(n);
    std::size_t have = 0;
    while (have < n) {
        if (buffered() == 0 && !Refill()) {
            ok_ = false;
            return false;
        }
        const std::size_t take = std::min(n - have, buffered());
        std::memcpy(bytes.data() + have, buffer_.data() + bufferStart_, take);
        bufferStart_ += take;
        have += take;
    }
    std::memcpy(out, bytes.data(), n);
    position_ += n;
    return true;
}

bool TNFile::WriteBytes(const void* source, std::size_t n) {
    if (!stream_ || !ok_ || mode_ != Mode::Write) {
        ok_ = false;
        return false;
    }
    if (n > 0 && std::fwrite(source, 1, n, stream_.get()) != n)
        ok_ = false;
    return ok_;
}

bool TNFile::Skip(std::uint64_t n) {
    if (!stream_ || !ok_ || mode_ != Mode::Read || n > remaining()) {
        ok_ = false;
        return false;
    }
    if (n <= buffered()) {
        bufferStart_ += static_cast<std::size_t>(n);
        position_ += n;
        return true;
    }
    // The stream stands at the end of the buffer; what is left of it is dropped.
    if (std::fseek(stream_.get(), static_cast<long>(position_ + n), SEEK_SET) != 0) {
        ok_ = false;
        return false;
    }
    bufferStart_ = bufferEnd_ = 0;
    position_ += n;
    return true;
}

bool TNFile::Sync() {
    if (!stream_ || std::fflush(stream_.get()) != 0) {
        ok_ = false;
        return false;
    }
    const int fd = fileno(stream_.get());
    if (fd >= 0 && ::fsync(fd) != 0)
        ok_ = false;
    return ok_;
}

bool TNFile::Close() {
    if (!stream_)
        return ok_;
    const bool closed = std::fclose(stream_.release()) == 0;
    ok_ = ok_ && closed;
    return ok_;
}
