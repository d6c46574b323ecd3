// The archive page on a heavy user's archive (100,000 messages): opening the page's rows from the
// archive read at sign-in and narrowing them by a typed word, beside reading the same file's bytes
// raw, so the ratios hold on any machine; the read at sign-in is measured on its own.
#include "addressbook/TNArchiv.h"
#include "app/ListRows.h"
#include "core/Win1250.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kMessages = 100000;

const char* const kWords[] = {"Ahoj",    "zítra", "přijdu",    "pozdě", "večer",
                              "schůzka", "kůň",   "žluťoučký", "díky",  "máma",
                              "vlak",    "jede",  "v",         "na",    "domů"};

// The archive file, written once for the whole run and removed at its end.
class ArchiveFile {
public:
    ArchiveFile()
        : folder_(fs::temp_directory_path() /
                  ("dorin-bench-listpage-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(folder_);
        TNArchiv archive;
        archive.SetFiles(Files());
        std::mt19937 random(5);
        for (int i = 0; i < kMessages; ++i) {
            std::string text;
            for (int w = 0; w < 12; ++w) {
                text += kWords[random() % std::size(kWords)];
                text += w == 5 ? "\r\n" : " ";
            }
            const int index = archive.Add(0, TNString(std::to_string(600000000 + i)), false,
                                          Cz(text), i % 3 == 0 ? Cz("Jan Novák") : TNString(), 4);
            archive[index].sentAt.SetFromUnixTime(1300000000 + 61 * i);
        }
        archive.Save();
    }
    ~ArchiveFile() {
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    TNArchiv::Files Files() const { return {folder_ / "sms-archive.dat", {}}; }

private:
    fs::path folder_;
};

const ArchiveFile& File() {
    static const ArchiveFile file;
    return file;
}

void BM_RawRead(benchmark::State& state) {
    const fs::path path = File().Files().current;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// The archive as sign-in leaves it: read from the file, its display order not built yet.
std::unique_ptr<TNArchiv> SignedInArchive() {
    auto archive = std::make_unique<TNArchiv>();
    archive->SetFiles(File().Files());
    archive->Load();
    return archive;
}

// The rows of the page, made as F8 makes them: under the archive's lock.
ListRows PageRows(TNArchiv& archive) {
    auto lock = archive.lock();
    return ListRows::FromArchive(archive);
}

// What sign-in does with the archive: the file read into an empty store (freeing the store
// afterwards is not counted).
void BM_ReadAtSignIn(benchmark::State& state) {
    File();
    for (auto _ : state) {
        auto archive = SignedInArchive();
        benchmark::DoNotOptimize(archive->count());
        state.PauseTiming();
        archive.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadAtSignIn)->Unit(benchmark::kMillisecond);

// What opening the page (F8) does on the archive read at sign-in: the display order built, the
// rows made, and the texts of the first rows the list paints.
void BM_OpenArchivePage(benchmark::State& state) {
    const auto archive = SignedInArchive();
    for (auto _ : state) {
        // Another order built in between leaves the display order to be built again, as after
        // sign-in.
        state.PauseTiming();
        archive->BuildView(0, false);
        state.ResumeTiming();
        const ListRows rows = PageRows(*archive);
        for (int row = 0; row < 10; ++row)
            benchmark::DoNotOptimize(rows.TextsOf(row).title.length());
    }
    state.SetLabel("from the archive read at sign-in");
}
BENCHMARK(BM_OpenArchivePage)->Unit(benchmark::kMillisecond);

// The first keystroke in the search field after opening: every row's search form is made, then
// the rows are narrowed.
void BM_FirstKeystroke(benchmark::State& state) {
    const auto archive = SignedInArchive();
    const std::string word = ToWin1250("zlutoucky");
    ListRows rows;
    for (auto _ : state) {
        // The rows of the last round are freed here too, outside the time.
        state.PauseTiming();
        rows = PageRows(*archive);
        state.ResumeTiming();
        rows.Filter(word);
        benchmark::DoNotOptimize(rows.count());
    }
}
BENCHMARK(BM_FirstKeystroke)->Unit(benchmark::kMillisecond);

// A later keystroke: the rows narrowed by the word typed so far.
void BM_LaterKeystroke(benchmark::State& state) {
    const auto archive = SignedInArchive();
    ListRows rows = PageRows(*archive);
    const std::string word = ToWin1250("zlutoucky");
    rows.Filter(word);
    for (auto _ : state) {
        rows.Filter(word);
        benchmark::DoNotOptimize(rows.count());
    }
}
BENCHMARK(BM_LaterKeystroke)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                milliseconds[run.run_name.function_name] =
                    1e3 * run.GetAdjustedRealTime() /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    std::map<std::string, double> milliseconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.milliseconds["BM_RawRead"];
    const double open = reporter.milliseconds["BM_OpenArchivePage"];
    const double signIn = reporter.milliseconds["BM_ReadAtSignIn"];
    const double first = reporter.milliseconds["BM_FirstKeystroke"];
    const double later = reporter.milliseconds["BM_LaterKeystroke"];
    if (raw > 0) {
        std::cout << "archive of " << kMessages << " messages: raw read " << raw << " ms\n"
                  << "opening the page: " << open << " ms = " << open / raw
                  << "x the raw read (goal: within 3x)\n"
                  << "read at sign-in: " << signIn << " ms = " << signIn / raw << "x the raw read\n"
                  << "first keystroke: " << first << " ms, later keystroke: " << later
                  << " ms (goal: within 50 ms)\n";
    }
    benchmark::Shutdown();
    return 0;
}
