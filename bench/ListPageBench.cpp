// The archive page on a heavy user's archive (100,000 messages): opening the page's rows from the
// file and narrowing them by a typed word, each beside reading the same file's bytes raw, so the
// ratios hold on any machine.
#include "addressbook/TNArchiv.h"
#include "app/ListRows.h"
#include "core/Win1250.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

// What opening the page does: the file read, the display order built and the rows made.
void BM_OpenArchivePage(benchmark::State& state) {
    File();
    for (auto _ : state) {
        TNArchiv archive;
        archive.SetFiles(File().Files());
        archive.Load();
        ListRows rows = ListRows::FromArchive(archive);
        benchmark::DoNotOptimize(rows.count());
    }
}
BENCHMARK(BM_OpenArchivePage)->Unit(benchmark::kMillisecond);

// The archive store alone, for comparison: what the rows add to the file read.
void BM_LoadArchiveOnly(benchmark::State& state) {
    File();
    for (auto _ : state) {
        TNArchiv archive;
        archive.SetFiles(File().Files());
        archive.Load();
        benchmark::DoNotOptimize(archive.count());
    }
}
BENCHMARK(BM_LoadArchiveOnly)->Unit(benchmark::kMillisecond);

// One keystroke in the search field: the rows narrowed by the word typed so far.
void BM_FilterByWord(benchmark::State& state) {
    TNArchiv archive;
    archive.SetFiles(File().Files());
    archive.Load();
    ListRows rows = ListRows::FromArchive(archive);
    const std::string word = ToWin1250("zlutoucky");
    for (auto _ : state) {
        rows.Filter(word);
        benchmark::DoNotOptimize(rows.count());
    }
}
BENCHMARK(BM_FilterByWord)->Unit(benchmark::kMillisecond);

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
    const double filter = reporter.milliseconds["BM_FilterByWord"];
    if (raw > 0) {
        std::cout << "archive of " << kMessages << " messages: raw read " << raw << " ms\n"
                  << "opening the page: " << open << " ms = " << open / raw
                  << "x the raw read (goal: within 3x)\n"
                  << "filtering by a word: " << filter << " ms = " << filter / raw
                  << "x the raw read (goal: within 50 ms)\n";
    }
    benchmark::Shutdown();
    return 0;
}
