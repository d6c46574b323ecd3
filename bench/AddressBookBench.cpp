// The address book and the archive at sizes far beyond everyday use: the archive of a heavy user
// (100,000 messages) and an address book at and ten times beyond its capacity.
#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

// A folder of its own for one benchmark's files, removed afterwards.
class BenchFolder {
public:
    // A random number in the name gives each run its own folder, so leftovers of an earlier run do
    // not get in the way.
    explicit BenchFolder(const std::string& name)
        : path_(fs::temp_directory_path() /
                ("dorin-bench-" + name + "-" + std::to_string(std::random_device{}()))) {
        // Throws if the folder cannot be made, which ends the benchmark before anything is
        // measured.
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code error;
        // The error_code overload keeps the destructor from throwing; whatever cannot be removed
        // is left behind.
        fs::remove_all(path_, error);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

TNArchiv::Files ArchiveFiles(const BenchFolder& folder) {
    // The current archive file and the file of older messages.
    return {folder / "sms-archive.dat", folder / "older-sms-archive.dat"};
}

// Messages sent at random times over ten years, as the archive of a long-time user.
void WriteArchive(const BenchFolder& folder, int messages) {
    // A fixed seed, so every run writes the same archive.
    std::mt19937 random(7);
    TNArchiv archive;
    archive.SetFiles(ArchiveFiles(folder));
    const TNString text = Cz("Ahoj, dorazím kolem šesté, koupíš prosím cestou chleba? Díky!");
    for (int i = 0; i < messages; ++i) {
        // Each number is distinct (600000000 + i). Only every third message, where i % 3 is 0,
        // carries a name; the rest have an empty one.
        const int index = archive.Add(0, TNString(std::to_string(600000000 + i)), false, text,
                                      i % 3 ? TNString() : Cz("Čeněk Žluťoučký"), 4);
        TNTime& sent = archive[index].sentAt;
        // Days 1..28 are valid in every month; years run 2010..2019.
        sent.SetDate(static_cast<int>(random() % 28) + 1, static_cast<int>(random() % 12) + 1,
                     2010 + static_cast<int>(random() % 10));
        sent.hour = static_cast<std::uint16_t>(random() % 24);
        sent.minute = static_cast<std::uint16_t>(random() % 60);
        sent.second = static_cast<std::uint16_t>(random() % 60);
    }
    // A single save after all the messages are added.
    archive.Save();
}

void BM_ArchiveLoadViewSave(benchmark::State& state) {
    // The files are written outside the timed loop, so only loading, building the view and saving
    // are measured.
    BenchFolder folder("archive");
    WriteArchive(folder, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TNArchiv archive;
        archive.SetFiles(ArchiveFiles(folder));
        archive.Load();
        archive.BuildView(TNArchiv::kSortByTime, false);
        // Keeps the compiler from dropping the view as unused.
        benchmark::DoNotOptimize(archive.ViewAt(0));
        // A failed save marks the run as failed instead of reporting its time.
        if (!archive.Save())
            state.SkipWithError("the archive could not be saved");
    }
}
// One size, five repetitions, and only the aggregates are reported.
BENCHMARK(BM_ArchiveLoadViewSave)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

TNKontakty::Files ContactFiles(const BenchFolder& folder) {
    return {folder / "contacts-dorin.dat", folder / "contacts.dat", folder / "oldest.dat"};
}

// Czech names in random order, many of them sharing a surname.
void WriteContacts(const BenchFolder& folder, const TNCommon& common, int count) {
    // 40 surnames and 15 first names give 600 combinations, so at 10,000 contacts the same names
    // repeat many times.
    static const char* const kSurnames[] = {
        "Novák", "Svoboda", "Novotný",  "Dvořák",   "Černý",  "Procházka",  "Kučera",   "Veselý",
        "Horák", "Němec",   "Marek",    "Pospíšil", "Hájek",  "Jelínek",    "Král",     "Růžička",
        "Beneš", "Fiala",   "Sedláček", "Doležal",  "Zeman",  "Kolář",      "Navrátil", "Čermák",
        "Vaněk", "Urban",   "Blažek",   "Kříž",     "Kovář",  "Kratochvíl", "Bartoš",   "Šimek",
        "Žák",   "Říha",    "Ševčík",   "Ťoupal",   "Ďurica", "Šťastný",    "Adámek",   "Chalupa"};
    static const char* const kFirstNames[] = {"Jan",   "Petr",  "Jiří",   "Eva",   "Jana",
                                              "Čeněk", "Šárka", "Žofie",  "Řehoř", "Ivana",
                                              "Tomáš", "Lucie", "Zdeněk", "Anna",  "Ondřej"};
    // A fixed seed, so the same order and names are written on every run.
    std::mt19937 random(11);
    TNKontakty contacts(common);
    contacts.SetFiles(ContactFiles(folder));
    for (int i = 0; i < count; ++i) {
        std::string name = kSurnames[random() % std::size(kSurnames)];
        name += " ";
        name += kFirstNames[random() % std::size(kFirstNames)];
        // Add returns the new contact's index, which is used here to reach the contact.
        TNKontakt& contact = contacts[contacts.Add(Cz(name))];
        contact.phone().Assign(std::to_string(600000000 + i).c_str());
        contact.email().Assign("kontakt@example.cz");
        contact.modified = false;
    }
    contacts.Save();
}

void BM_ContactsLoadBuildVisible(benchmark::State& state) {
    TNCommon common;
    // The collation comes from a file whose path is set by the build; the sort by name in
    // BuildVisible runs with it.
    common.LoadCollation(DORIN_COLLATION_FILE);
    BenchFolder folder("contacts");
    WriteContacts(folder, common, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TNKontakty contacts(common);
        contacts.SetFiles(ContactFiles(folder));
        // Load's output flag is required by its signature but not used here.
        bool needsUpload = false;
        contacts.Load(needsUpload);
        contacts.BuildVisible(TNKontakty::kSortByName, false);
        benchmark::DoNotOptimize(contacts.VisibleAt(0));
    }
}
// The two sizes of the overview, at capacity and ten times it.
BENCHMARK(BM_ContactsLoadBuildVisible)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

// Supplies `main`, which runs every registered benchmark.
BENCHMARK_MAIN();
