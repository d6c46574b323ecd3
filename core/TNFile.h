#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

// An open binary file for the record-file readers and writers. Every read is checked: a read past
// the end fails, marks the file as failed and yields nothing, so a file cut short ends cleanly
// where it was cut. `remaining()` lets readers refuse counts and lengths that the file cannot hold.
// A file open for reading is taken into memory in large pieces, so that the readers' many small
// reads of numbers and texts cost no system or library call each.
class TNFile {
public:
    enum class Mode { Read, Write };

    TNFile() = default;
    TNFile(const std::filesystem::path& path, Mode mode);
    // Takes ownership of an already open stream (tests use fmemopen).
    TNFile(std::FILE* stream, Mode mode);

    bool isOpen() const { return stream_ != nullptr; }
    // False once any read or write has failed.
    bool ok() const { return ok_; }
    Mode mode() const { return mode_; }

    // Reads exactly n bytes; on a short read nothing is stored and the file is marked failed.
    bool ReadBytes(void* destination, std::size_t n) {
        // The common case, bytes already in memory, costs no call.
        if (ok_ && n > 0 && n <= buffered()) {
            std::memcpy(destination, buffer_.data() + bufferStart_, n);
            bufferStart_ += n;
            position_ += n;
            return true;
        }
        return ReadBytesSlowly(destination, n);
    }
    bool WriteBytes(const void* source, std::size_t n);
    // Skips n bytes when the file holds them.
    bool Skip(std::uint64_t n);

    // Bytes left to read from the current position (0 for a file open for writing).
    std::uint64_t remaining() const {
        return mode_ != Mode::Read || position_ >= size_ ? 0 : size_ - position_;
    }
    bool atEnd() const { return remaining() == 0; }

    // Flushes the C library buffer and asks the system to put the data on disk.
    bool Sync();
    // Closes the file; true when everything written reached the file.
    bool Close();

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void MeasureSize();
    bool ReadBytesSlowly(void* destination, std::size_t n);
    // Takes the next piece of the file into the buffer; false at the end or on an error.
    bool Refill();
    std::size_t buffered() const { return bufferEnd_ - bufferStart_; }

    std::unique_ptr<std::FILE, Closer> stream_;
    Mode mode_ = Mode::Read;
    bool ok_ = true;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    // Read mode: bytes of the file from position_ on, at buffer_[bufferStart_, bufferEnd_).
    std::vector<unsigned char> buffer_;
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
};
