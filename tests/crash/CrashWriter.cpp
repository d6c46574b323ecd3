// The program the crash tests kill. Usage:
//   crash_writer <store> <folder> loop          saves contents 1, 0, 1, ... for ever, writing one
//                                              byte to stdout after each save
//   crash_writer <store> <folder> save <0|1>    saves one content; exit code 0 when saved
//   crash_writer <store> <folder> full <bytes>  saves content 1 with files limited to that size;
//                                              exit code 3 when the save reported failure
#include "CrashStores.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kSaved = 0;
constexpr int kUsage = 2;
constexpr int kSaveFailed = 3;

int Loop(const crashstores::Store& store, const std::filesystem::path& folder) {
    for (int content = 1;; content = 1 - content) {
        if (!store.save(folder, content))
            return kSaveFailed;
        const char done = 's';
        if (::write(STDOUT_FILENO, &done, 1) != 1)
            return kUsage;
    }
}

int SaveWithLimit(const crashstores::Store& store, const std::filesystem::path& folder,
                  rlim_t limit) {
    // A write beyond the limit fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return kUsage;
    return store.save(folder, 1) ? kSaved : kSaveFailed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return kUsage;
    const crashstores::Store* store = crashstores::FindStore(argv[1]);
    const std::filesystem::path folder = argv[2];
    const std::string_view mode = argv[3];
    if (!store)
        return kUsage;
    if (mode == "loop")
        return Loop(*store, folder);
    if (argc < 5)
        return kUsage;
    const long number = std::strtol(argv[4], nullptr, 10);
    if (mode == "save")
        return store->save(folder, number != 0 ? 1 : 0) ? kSaved : kSaveFailed;
    if (mode == "full")
        return SaveWithLimit(*store, folder, static_cast<rlim_t>(number));
    return kUsage;
}
