/*
 * Checks that platform::ReadWave accepts only plain PCM WAVE images, and tests how
 * platform::SoundOutput::Play behaves in four situations. It should refuse what it cannot read
 * without ever calling its stop callback. It should fail on every call when no sound server or
 * library is reachable. Against a pipe-backed test server, it should deliver samples unchanged and
 * stop writing as soon as the callback asks. Every image comes from WaveImage, and With changes
 * one field of a good image, so each refusal case differs from an accepted one in a single
 * respect. SoundServerTest starts the server and builds its SoundServerAddress before any output
 * is played.
 */
#include "platform/SoundOutput.h"
#include "tests/support/SoundServer.h"
#include "tests/support/WaveImage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sample byte i holds i*7 cut to a byte, so every byte read back can be checked against its
// offset. For example, byte 40 holds 280, which is stored as 24.
WaveImage Wave(std::uint16_t channels, std::uint16_t bits, std::size_t sampleBytes) {
    WaveImage wave;
    wave.channels = channels;
    wave.bitsPerSample = bits;
    wave.sampleRate = 22050;
    for (std::size_t i = 0; i < sampleBytes; ++i)
        wave.samples.push_back(static_cast<std::uint8_t>(i * 7));
    return wave;
}

// The image arrives by value, so the caller's image is left as it was; only the copy is changed
// and serialised.
Bytes With(WaveImage wave, void (*change)(WaveImage&)) {
    change(wave);
    return wave.Bytes();
}

struct Expected {
    int channels;
    int bits;
    std::size_t sampleBytes;
};

// One row of the read table. An empty expected means ReadWave must refuse the image; otherwise it
// gives the format and the number of sample bytes it must report.
struct WaveCase {
    const char* name;
    Bytes image;
    std::optional<Expected> expected; // nothing: refused
};

TEST(ReadWaveTest, PlainPcmIsReadAndAnythingElseIsRefused) {
    // A good 16-bit stereo image from which the truncated and mislabelled variants are derived.
    const Bytes whole = Wave(2, 16, 400).Bytes();
    Bytes cutShort = whole;
    // Dropping the last 10 bytes leaves the data chunk declaring more bytes than follow it.
    cutShort.resize(whole.size() - 10);
    // Keeps only the 12-byte header and then appends a well-formed data chunk followed by the
    // format chunk. The only fault in the image is the chunk order.
    Bytes dataFirst = Wave(1, 16, 0).Bytes();
    dataFirst.resize(12); // "RIFF", size, "WAVE"
    const Bytes data = WaveImage::Chunk("data", Bytes(8, 1));
    const Bytes format = WaveImage::Chunk("fmt ", Wave(1, 16, 0).FormatBody());
    dataFirst.insert(dataFirst.end(), data.begin(), data.end());
    dataFirst.insert(dataFirst.end(), format.begin(), format.end());
    Bytes notWave = whole;
    // Offset 8 is the first byte of the form type after the tag and the size, so the form stops
    // being WAVE.
    notWave[8] = 'A';

    // A stereo 16-bit frame is 4 bytes, so 402 bytes make 100 whole frames plus 2 bytes, and only
    // 400 are kept. The 5-byte LIST chunk forces the reader to skip one pad byte before the data
    // chunk.
    const std::vector<WaveCase> cases{
        {"8-bit mono", Wave(1, 8, 101).Bytes(), Expected{1, 8, 101}},
        {"16-bit stereo", Wave(2, 16, 400).Bytes(), Expected{2, 16, 400}},
        {"32-bit mono", Wave(1, 32, 64).Bytes(), Expected{1, 32, 64}},
        {"32-bit stereo", Wave(2, 32, 64).Bytes(), Expected{2, 32, 64}},
        {"a partial frame at the end is left out", Wave(2, 16, 402).Bytes(), Expected{2, 16, 400}},
        {"an odd-sized chunk before the data, with its padding",
         With(Wave(1, 16, 20),
              [](WaveImage& w) { w.between = WaveImage::Chunk("LIST", Bytes(5, 'x')); }),
         Expected{1, 16, 20}},
        {"IEEE float", With(Wave(1, 32, 64), [](WaveImage& w) { w.encoding = 3; }), std::nullopt},
        {"extensible format", With(Wave(2, 16, 64), [](WaveImage& w) { w.encoding = 0xFFFE; }),
         std::nullopt},
        {"24-bit", Wave(1, 24, 66).Bytes(), std::nullopt},
        {"no channels", With(Wave(1, 16, 64), [](WaveImage& w) { w.channels = 0; }), std::nullopt},
        {"no sample rate", With(Wave(1, 16, 64), [](WaveImage& w) { w.sampleRate = 0; }),
         std::nullopt},
        {"data chunk cut short", cutShort, std::nullopt},
        {"data before the format", dataFirst, std::nullopt},
        {"not a WAVE", notWave, std::nullopt},
        {"only the RIFF header", Bytes(whole.begin(), whole.begin() + 12), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    // Acceptance must match first. Only accepted images then have their format, rate and every
    // sample byte compared.
    for (const WaveCase& c : cases) {
        const std::optional<platform::PcmSound> sound = platform::ReadWave(c.image);
        // ASSERT leaves the test on a mismatch, so c.expected is dereferenced below only when it
        // holds a value.
        ASSERT_EQ(sound.has_value(), c.expected.has_value()) << c.name;
        if (!sound)
            continue;
        EXPECT_EQ(sound->channels, c.expected->channels) << c.name;
        EXPECT_EQ(sound->bitsPerSample, c.expected->bits) << c.name;
        EXPECT_EQ(sound->sampleRate, 22050u) << c.name;
        ASSERT_EQ(sound->samples.size(), c.expected->sampleBytes) << c.name;
        // The data chunk's own bytes, from its first.
        for (std::size_t i = 0; i < sound->samples.size(); ++i)
            ASSERT_EQ(sound->samples[i], static_cast<std::uint8_t>(i * 7)) << c.name << " " << i;
    }
}

// A default output and one given a library name that cannot be loaded must both return false.
// Three rounds show that each call fails this way, not only the first.
TEST(SoundOutputTest, WithoutASoundServerOrItsLibraryNothingPlaysAndTheNextSoundIsTriedAgain) {
    NoSoundServer noServer;
    const Bytes tone = WaveImage::Tone(300).Bytes();
    // A stop callback that never asks for the output back.
    const auto never = [] { return false; };
    platform::SoundOutput real;
    platform::SoundOutput missing("libdorin-no-such-library.so.0");
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(real.Play(tone, never)) << attempt;
        EXPECT_FALSE(missing.Play(tone, never)) << attempt;
    }
}

TEST(SoundOutputTest, AnImageThatIsNotPlainPcmIsNotPlayed) {
    platform::SoundOutput output;
    int asked = 0;
    // Counts every poll. A count of zero proves the refused images were rejected before playback
    // began asking whether to stop.
    const auto count = [&] {
        ++asked;
        return false;
    };
    WaveImage floating = WaveImage::Tone(100);
    floating.encoding = 3;
    EXPECT_FALSE(output.Play(floating.Bytes(), count));
    // First the four-byte RIFF tag alone, then no bytes at all.
    EXPECT_FALSE(output.Play(Bytes{'R', 'I', 'F', 'F'}, count));
    EXPECT_FALSE(output.Play(Bytes{}, count));
    EXPECT_EQ(asked, 0);
}

// Members are destroyed in reverse order, so output goes first, then the address, and the server
// last.
class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the server is not ready, its daemon log is printed so its own reason appears in the
        // failure.
        ASSERT_TRUE(server.Ready()) << TempFolder::ReadFile(server.Folder() / "daemon.log");
        address.emplace(server.Address(), server.Folder());
    }

    PipeSoundServer server;
    std::optional<SoundServerAddress> address;
    platform::SoundOutput output;
};

// The tone must play without being stopped, and the server must receive its samples within its
// wait.
TEST_F(SoundServerTest, TheSamplesReachTheSoundServerUnchanged) {
    const WaveImage tone = WaveImage::Tone(300);
    ASSERT_TRUE(output.Play(tone.Bytes(), [] { return false; }));
    EXPECT_TRUE(server.HeardWithin(tone.samples));
}

TEST_F(SoundServerTest, AnInterruptedSoundStopsAtOnceAndTheNextIsHeardWhole) {
    const WaveImage longTone = WaveImage::Tone(3000);
    int asked = 0;
    // The callback says yes on its third call. Play still returns true because the sound had
    // started, and the poll count must stay at 3.
    ASSERT_TRUE(output.Play(longTone.Bytes(), [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3) << "nothing more is written once the caller wants the output back";

    const WaveImage next = WaveImage::Tone(200, 10);
    ASSERT_TRUE(output.Play(next.Bytes(), [] { return false; }));
    EXPECT_TRUE(server.HeardWithin(next.samples));
    // None of the interrupted tone may be held by the server, so its unwritten rest is not played
    // after the next sound.
    EXPECT_FALSE(server.Holds(longTone.samples));
}

} // namespace
