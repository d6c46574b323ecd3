/*
 * Checks TNFile against real files: reads, skips and the count of bytes left, in read and write
 * modes. Most tests build a reader over a std::tmpfile that holds given bytes and is positioned at
 * a chosen offset. Others write through a path in a temporary folder and then open the same path
 * for reading. A rule that recurs is that a failed read or skip stores nothing and leaves the file
 * failed, so every later read and skip is refused as well.
 */
#include "core/TNFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A real temporary file holding `bytes`, positioned at `start` and handed to a reader.
TNFile ReaderOver(const std::string& bytes, long start = 0) {
    // When no temporary file can be made, a default-constructed TNFile is returned instead of a
    // reader.
    std::FILE* stream = std::tmpfile();
    if (stream == nullptr)
        return TNFile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Seeking before the handover matters, because remaining() counts from the stream's current
    // position: ten bytes read from offset 4 leave 6.
    std::fseek(stream, start, SEEK_SET);
    return TNFile(stream, TNFile::Mode::Read);
}

TEST(TNFile, ShortReadStoresNothingAndTheFileStaysFailed) {
    TNFile file = ReaderOver("abc");
    ASSERT_TRUE(file.isOpen());
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // Asking for 4 bytes when only 3 exist fails as a whole, so the buffer keeps its 'x' fill
    // instead of holding "abc".
    EXPECT_FALSE(file.ReadBytes(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_FALSE(file.ok());
    // The bytes that are there are no longer handed out: the reader stops where it failed.
    EXPECT_FALSE(file.ReadBytes(buffer, 1));
    // Once the file has failed, even a skip of zero bytes is refused.
    EXPECT_FALSE(file.Skip(0));
    EXPECT_EQ(buffer[0], 'x');
}

TEST(TNFile, ReadsCountDownRemaining) {
    TNFile file = ReaderOver("hello");
    EXPECT_EQ(file.remaining(), 5u);
    char buffer[3] = {};
    ASSERT_TRUE(file.ReadBytes(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(file.remaining(), 2u);
    ASSERT_TRUE(file.ReadBytes(buffer, 2));
    EXPECT_EQ(file.remaining(), 0u);
    EXPECT_TRUE(file.atEnd());
    // With nothing left, a read of 0 bytes still succeeds and leaves ok() true.
    EXPECT_TRUE(file.ReadBytes(buffer, 0)) << "an empty read at the end is no failure";
    EXPECT_TRUE(file.ok());
}

TEST(TNFile, AnEmptyFileGivesEmptyReadsOnly) {
    TNFile file = ReaderOver("");
    char c = 'x';
    EXPECT_TRUE(file.ReadBytes(&c, 0));
    EXPECT_TRUE(file.atEnd());
    // One byte from an empty file fails, and c keeps its old value.
    EXPECT_FALSE(file.ReadBytes(&c, 1));
    EXPECT_EQ(c, 'x');
}

TEST(TNFile, RemainingStartsAtTheStreamsPosition) {
    TNFile file = ReaderOver("0123456789", 4);
    EXPECT_EQ(file.remaining(), 6u);
    char c = 0;
    ASSERT_TRUE(file.ReadBytes(&c, 1));
    EXPECT_EQ(c, '4');
}

TEST(TNFile, SkipMovesWithinTheFileOnly) {
    TNFile file = ReaderOver("abcdef");
    ASSERT_TRUE(file.Skip(2));
    EXPECT_EQ(file.remaining(), 4u);
    char c = 0;
    ASSERT_TRUE(file.ReadBytes(&c, 1));
    EXPECT_EQ(c, 'c');
    // After "c" is read at offset 2, exactly three bytes remain, so Skip(3) lands on the end and
    // is allowed.
    ASSERT_TRUE(file.Skip(3));
    EXPECT_TRUE(file.atEnd());

    TNFile beyond = ReaderOver("abcdef");
    // Skipping 7 bytes in a 6-byte file fails and marks the file failed, so the next read is
    // refused even though bytes exist.
    EXPECT_FALSE(beyond.Skip(7));
    EXPECT_FALSE(beyond.ok());
    EXPECT_FALSE(beyond.ReadBytes(&c, 1));
}

// A file larger than the pieces the reader takes into memory at a time (1 MiB): reads and skips
// that cross from one piece to the next, and one larger than a piece, give the file's bytes.
TEST(TNFile, ReadsAndSkipsAcrossThePiecesOfALargeFile) {
    // The file is 4 MiB plus 77 bytes. The fill i * 7 % 251 repeats only every 251 bytes, so a
    // read taken from a nearby wrong offset shows up as a mismatch.
    std::string bytes(4 * 1024 * 1024 + 77, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    const TempFolder folder;
    const auto path = folder / "large.dat";
    {
        TNFile writer(path, TNFile::Mode::Write);
        ASSERT_TRUE(writer.WriteBytes(bytes.data(), bytes.size()));
        ASSERT_TRUE(writer.Close());
    }
    TNFile file(path, TNFile::Mode::Read);
    std::size_t at = 0;
    // Reads n bytes and compares them with the same span of the source. It then advances the
    // offset `at`, which remaining() must match.
    const auto expectRead = [&](std::size_t n) {
        std::string got(n, 'x');
        ASSERT_TRUE(file.ReadBytes(got.data(), n)) << "at " << at;
        EXPECT_TRUE(got == bytes.substr(at, n)) << "at " << at << ", " << n << " bytes";
        at += n;
        EXPECT_EQ(file.remaining(), bytes.size() - at);
    };
    // This read stops 3 bytes short of the first 1 MiB boundary, so the next 8-byte read takes 3
    // bytes from one piece and 5 from the next.
    expectRead(1024 * 1024 - 3);
    expectRead(8); // across the first boundary
    // The offset goes from 1 MiB + 5 to 2.5 MiB + 5, which lies inside the third piece.
    ASSERT_TRUE(file.Skip(1536 * 1024));
    at += 1536 * 1024;
    expectRead(4);
    expectRead(1200 * 1024); // more than a piece
    ASSERT_TRUE(file.Skip(10));
    at += 10;
    // What is left is shorter than the read asked for: nothing is stored, the file fails.
    std::string rest(bytes.size() - at + 1, 'x');
    EXPECT_FALSE(file.ReadBytes(rest.data(), rest.size()));
    EXPECT_EQ(rest, std::string(rest.size(), 'x'));
    EXPECT_FALSE(file.ok());
}

TEST(TNFile, ModesAreKeptApart) {
    TNFile reader = ReaderOver("abc");
    // A reader refuses to write, and the refusal puts it in the failed state.
    EXPECT_FALSE(reader.WriteBytes("x", 1));
    EXPECT_FALSE(reader.ok());

    TNFile writer(std::tmpfile(), TNFile::Mode::Write);
    ASSERT_TRUE(writer.WriteBytes("abc", 3));
    // A writer reports 0 remaining even after bytes have been written.
    EXPECT_EQ(writer.remaining(), 0u);
    char c = 0;
    EXPECT_FALSE(writer.ReadBytes(&c, 1));
    EXPECT_FALSE(writer.ok());
}

TEST(TNFile, MissingFileIsNotOpenAndEveryReadFails) {
    // The folder is never created, so the path cannot be opened in either mode.
    const auto missing = std::filesystem::temp_directory_path() / "tnfile-no-such-folder" / "x";
    TNFile file(missing, TNFile::Mode::Read);
    EXPECT_FALSE(file.isOpen());
    char c = 0;
    EXPECT_FALSE(file.ReadBytes(&c, 1));
    EXPECT_EQ(file.remaining(), 0u);

    TNFile writer(missing, TNFile::Mode::Write);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.WriteBytes("a", 1));
}

TEST(TNFile, WrittenBytesReadBackThroughThePath) {
    const TempFolder folder;
    const auto path = folder / "roundtrip.dat";
    {
        TNFile writer(path, TNFile::Mode::Write);
        // The zero byte and 0xFF check that the bytes come back exactly as written.
        ASSERT_TRUE(writer.WriteBytes("\x00\xFFz", 3));
        ASSERT_TRUE(writer.Sync());
        ASSERT_TRUE(writer.Close());
        EXPECT_FALSE(writer.WriteBytes("a", 1)) << "a closed file takes nothing";
    }
    TNFile reader(path, TNFile::Mode::Read);
    EXPECT_EQ(reader.remaining(), 3u);
    unsigned char bytes[3] = {};
    ASSERT_TRUE(reader.ReadBytes(bytes, 3));
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 'z');
}

} // namespace
