/*
 * Drives TZvuk against a RecordingAudio output over a temporary program folder. Each sound file
 * there holds only a readable marker, so the bytes played can be matched to the sound that was
 * asked for. When TZvuk is constructed with false, no thread starts, and the test calls Load and
 * Tick itself one step at a time. Without that argument the thread loads and plays on its own, and
 * the tests poll until request() reads kNoRequest. A request is a single slot: a later Request
 * overwrites one not yet ticked, and a tick clears it once it is handled.
 */
#include "app/TZvuk.h"
#include "tests/support/RecordingAudio.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A program folder whose "Sounds" holds the given sounds, each file's content naming it.
class ZvukTest : public ::testing::Test {
protected:
    void Install(std::initializer_list<int> sounds) {
        std::filesystem::create_directories(folder.path() / "Sounds");
        for (const int sound : sounds)
            folder.Write(TZvuk::SoundFile(sound).string(), Content(sound));
    }
    // Each file's content embeds its number, so the bytes RecordingAudio receives show which file
    // was played.
    static std::string Content(int sound) { return "RIFF sound " + std::to_string(sound); }

    TempFolder folder;
    RecordingAudio audio;
};

TEST_F(ZvukTest, TheFiveFilesAreTheProgramsSoundsAndTheOtherNumbersHaveNone) {
    EXPECT_EQ(TZvuk::SoundFile(TZvuk::kInfo), std::filesystem::path("Sounds/info.wav"));
    EXPECT_EQ(TZvuk::SoundFile(TZvuk::kAllSent), std::filesystem::path("Sounds/vseodeslano.wav"));
    EXPECT_EQ(TZvuk::SoundFile(TZvuk::kError), std::filesystem::path("Sounds/chyba.wav"));
    EXPECT_EQ(TZvuk::SoundFile(TZvuk::kQueued), std::filesystem::path("Sounds/fronta.wav"));
    EXPECT_EQ(TZvuk::SoundFile(TZvuk::kSent), std::filesystem::path("Sounds/odeslano.wav"));
    for (int sound : {-1, 5, 9, 10})
        EXPECT_TRUE(TZvuk::SoundFile(sound).empty()) << sound;
}

// One tick at a time, on the test's thread.
TEST_F(ZvukTest, ATickPlaysTheLastRequestFromMemoryAndConsumesIt) {
    Install({0, 1, 2, 3, 4});
    // Passing false keeps the thread from starting, so Load and Tick run here and each step can be
    // observed.
    TZvuk zvuk(folder.path(), audio, false);
    zvuk.Load();
    // Files deleted after loading change nothing until the next start.
    std::filesystem::remove_all(folder.path() / "Sounds");

    zvuk.Request(TZvuk::kQueued);
    zvuk.Request(TZvuk::kAllSent);
    zvuk.Tick();
    ASSERT_EQ(audio.Taken().size(), 1u) << "two requests within one tick play only the second";
    EXPECT_EQ(audio.Taken()[0].sound, TZvuk::kAllSent);
    EXPECT_EQ(audio.Taken()[0].wav, Bytes(Content(TZvuk::kAllSent)));
    // Tick clears the slot after playing, and the second Tick below relies on that.
    EXPECT_EQ(zvuk.request(), TZvuk::kNoRequest);

    zvuk.Tick();
    EXPECT_EQ(audio.Taken().size(), 1u) << "a consumed request does not play again";
}

TEST_F(ZvukTest, SwitchedOffOrNotAllowedPlaysNothingButConsumesTheRequest) {
    Install({0, 1, 2, 3, 4});
    TZvuk zvuk(folder.path(), audio, false);
    zvuk.Load();
    zvuk.SetEnabled(false);
    zvuk.Request(TZvuk::kError);
    zvuk.Tick();
    // While sound is disabled the request is still cleared, so it does not play later when sound
    // is switched back on.
    EXPECT_EQ(zvuk.request(), TZvuk::kNoRequest);

    zvuk.SetEnabled(true);
    zvuk.SetAllowed(TZvuk::kError, false);
    zvuk.Request(TZvuk::kError);
    zvuk.Tick();
    EXPECT_EQ(zvuk.request(), TZvuk::kNoRequest);
    EXPECT_TRUE(audio.Taken().empty());

    zvuk.Request(TZvuk::kInfo);
    zvuk.Tick();
    EXPECT_EQ(audio.Sounds(), std::vector<int>{TZvuk::kInfo});
}

TEST_F(ZvukTest, AMissingFileSilencesOnlyItsOwnSound) {
    Install({0, 1, 3, 4});
    TZvuk zvuk(folder.path(), audio, false);
    zvuk.Load();
    EXPECT_FALSE(zvuk.Loaded(TZvuk::kError));
    EXPECT_TRUE(zvuk.Loaded(TZvuk::kQueued));
    // 7 has no file but is still cleared, as is kError whose file is missing; only kQueued reaches
    // the output.
    for (int sound : {TZvuk::kError, 7, TZvuk::kQueued}) {
        zvuk.Request(sound);
        zvuk.Tick();
        EXPECT_EQ(zvuk.request(), TZvuk::kNoRequest) << sound;
    }
    EXPECT_EQ(audio.Sounds(), std::vector<int>{TZvuk::kQueued});
}

TEST_F(ZvukTest, ANumberOutsideTheTableIsNeitherPlayedNorConsumed) {
    Install({0});
    TZvuk zvuk(folder.path(), audio, false);
    zvuk.Load();
    // These numbers stay in the slot after a tick, unlike 7 above, and nothing reaches the output.
    for (int sound : {10, 99, -5}) {
        zvuk.Request(sound);
        zvuk.Tick();
        EXPECT_EQ(zvuk.request(), sound);
    }
    EXPECT_TRUE(audio.Taken().empty());
}

// The real thread: requests from two other threads are heard without anybody waiting for them.
TEST_F(ZvukTest, TheThreadPlaysRequestsFromOtherThreadsAndStopsPromptly) {
    Install({0, 1, 2, 3, 4});
    // Without the false argument the thread loads the sounds itself, so the test waits for Loaded
    // before it makes a request.
    auto zvuk = std::make_unique<TZvuk>(folder.path(), audio);
    ASSERT_TRUE(WaitWithoutEvents([&] { return zvuk->Loaded(TZvuk::kError); }));

    std::thread worker([&] { zvuk->Request(TZvuk::kError); });
    worker.join();
    // Each wait for kNoRequest makes sure the thread has taken the previous request before the
    // next one is made, since a new request would overwrite an untaken one.
    ASSERT_TRUE(WaitWithoutEvents([&] { return zvuk->request() == TZvuk::kNoRequest; }));
    std::thread window([&] {
        zvuk->SetEnabled(false);
        zvuk->Request(TZvuk::kInfo);
    });
    window.join();
    // The disabled kInfo is consumed but never played, so only two sounds are taken in all.
    ASSERT_TRUE(WaitWithoutEvents([&] { return zvuk->request() == TZvuk::kNoRequest; }));
    zvuk->SetEnabled(true);
    zvuk->Request(TZvuk::kQueued);
    ASSERT_TRUE(WaitWithoutEvents([&] { return audio.Taken().size() == 2; }));
    // Destroying TZvuk stops the thread, and the list is read only afterwards, so nothing can
    // still be appended to it.
    zvuk.reset();

    ASSERT_EQ(audio.Sounds(), (std::vector<int>{TZvuk::kError, TZvuk::kQueued}));
    EXPECT_EQ(audio.Taken()[0].wav, Bytes(Content(TZvuk::kError)));
}

// An output that holds the sound thread, as a playing sound does, until the thread wants it back.
class HoldingAudio : public TNAudioOutput {
public:
    // Blocks inside Play until TZvuk's superseded callback turns true. It records the start before
    // waiting and, afterwards, whether the wait ended because of that release. The mutex guards
    // both lists because the sound thread writes them while the test reads them.
    void Play(int sound, const std::vector<std::uint8_t>& /*wav*/,
              const std::function<bool()>& superseded) override {
        {
            std::lock_guard lock(mutex_);
            started_.push_back(sound);
        }
        const bool released = WaitWithoutEvents(superseded);
        std::lock_guard lock(mutex_);
        released_.push_back(released);
    }
    std::vector<int> Started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    std::vector<bool> Released() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> started_;
    std::vector<bool> released_;
};

TEST_F(ZvukTest, ANewRequestOrTheThreadsEndTakesTheOutputBackFromASoundPlaying) {
    Install({0, 1, 2, 3, 4});
    HoldingAudio holding;
    auto zvuk = std::make_unique<TZvuk>(folder.path(), holding);
    const auto started = [&](std::size_t count) {
        return WaitWithoutEvents([&] { return holding.Started().size() == count; });
    };
    zvuk->Request(TZvuk::kError);
    ASSERT_TRUE(started(1));
    zvuk->Request(TZvuk::kInfo);
    ASSERT_TRUE(started(2));
    // The same sound asked for again while it plays starts it again.
    zvuk->Request(TZvuk::kInfo);
    ASSERT_TRUE(started(3));
    // Resetting while the third kInfo is held must also turn superseded true; otherwise the wait
    // would end without release and record false.
    zvuk.reset();

    EXPECT_EQ(holding.Started(), (std::vector<int>{TZvuk::kError, TZvuk::kInfo, TZvuk::kInfo}));
    EXPECT_EQ(holding.Released(), (std::vector<bool>{true, true, true}));
}

} // namespace
