/*
 * Runs TZvuk's sound thread against the desktop's real audio output, writing WAV images into a
 * temporary program folder under the names TZvuk::SoundFile gives. One test runs with no sound
 * server and checks that every request is still consumed. The other plays a long tone through a
 * recording server, cuts it off with a short one, and checks that the short tone arrives whole
 * while the long one never does. The tests poll for kNoRequest because the thread consumes
 * requests on its own schedule.
 */
#include "app/TZvuk.h"
#include "tests/support/RecordingAudio.h"
#include "tests/support/SoundServer.h"
#include "tests/support/WaveImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The sound thread with the desktop's own output, over a program folder of real WAV files.
class ZvukDeviceTest : public ::testing::Test {
protected:
    // Creates the Sounds folder first, because the temporary folder starts empty and the stream
    // cannot write into a missing directory.
    void Install(int sound, const WaveImage& wave) {
        const std::filesystem::path file = folder.path() / TZvuk::SoundFile(sound);
        std::filesystem::create_directories(file.parent_path());
        const std::vector<std::uint8_t> bytes = wave.Bytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    bool Consumed(const TZvuk& zvuk) {
        return WaitWithoutEvents([&] { return zvuk.request() == TZvuk::kNoRequest; });
    }

    TempFolder folder;
    DeviceAudioOutput output;
};

TEST_F(ZvukDeviceTest, WithoutASoundServerTheThreadStaysSilentAndGoesOnTakingRequests) {
    const NoSoundServer noServer;
    Install(TZvuk::kError, WaveImage::Tone(300));
    Install(TZvuk::kInfo, WaveImage::Tone(300, 10));
    TZvuk zvuk(folder.path(), output);
    ASSERT_TRUE(WaitWithoutEvents([&] { return zvuk.Loaded(TZvuk::kInfo); }));
    for (const int sound : {TZvuk::kError, TZvuk::kInfo, TZvuk::kError}) {
        zvuk.Request(sound);
        ASSERT_TRUE(Consumed(zvuk)) << sound;
    }
}

TEST_F(ZvukDeviceTest, ANewRequestCutsTheSoundPlayingShortAndIsHeardWhole) {
    PipeSoundServer server;
    ASSERT_TRUE(server.Ready()) << TempFolder::ReadFile(server.Folder() / "daemon.log");
    const SoundServerAddress address(server.Address(), server.Folder());
    const WaveImage longTone = WaveImage::Tone(3000);
    const WaveImage shortTone = WaveImage::Tone(200, 10);
    Install(TZvuk::kQueued, longTone);
    Install(TZvuk::kAllSent, shortTone);
    TZvuk zvuk(folder.path(), output);
    ASSERT_TRUE(WaitWithoutEvents([&] { return zvuk.Loaded(TZvuk::kAllSent); }));

    zvuk.Request(TZvuk::kQueued);
    // Hearing the first 320 bytes of the long tone proves it is already playing before the second
    // request arrives, so that request really interrupts it.
    const std::vector<std::uint8_t> opening(longTone.samples.begin(),
                                            longTone.samples.begin() + 320);
    ASSERT_TRUE(server.HeardWithin(opening));
    zvuk.Request(TZvuk::kAllSent);
    EXPECT_TRUE(server.HeardWithin(shortTone.samples));
    EXPECT_TRUE(Consumed(zvuk));
    EXPECT_FALSE(server.Holds(longTone.samples));
}

} // namespace
