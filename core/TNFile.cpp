#include "core/TNFile.h"

#include <unistd.h>

TNFile::TNFile(const std::filesystem::path& path, Mode mode)
    : stream_(std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb")), mode_(mode) {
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

bool TNFile::ReadBytes(void* destination, std::size_t n) {
    if (!stream_ || !ok_ || mode_ != Mode::Read || n > remaining()) {
        ok_ = false;
        return false;
    }
    if (n > 0 && std::fread(destination, 1, n, stream_.get()) != n) {
        ok_ = false;
        return false;
    }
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
    if (std::fseek(stream_.get(), static_cast<long>(position_ + n), SEEK_SET) != 0) {
        ok_ = false;
        return false;
    }
    position_ += n;
    return true;
}

std::uint64_t TNFile::remaining() const {
    if (mode_ != Mode::Read || position_ >= size_)
        return 0;
    return size_ - position_;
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
