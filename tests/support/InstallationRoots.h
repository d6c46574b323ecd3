#pragma once

#include "storage/TNDirs.h"

#include <filesystem>

// The folders of one installation of the program inside a test's folder: a home with its data,
// documents, desktop and configuration, and the program folder with the collation table and the
// sounds that ship beside the executable.
inline TNFolderRoots InstallationRoots(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    TNFolderRoots roots;
    roots.dataHome = folder / "home/.local/share";
    roots.documents = folder / "home/Documents";
    roots.desktop = folder / "home/Desktop";
    roots.home = folder / "home";
    roots.programFolder = folder / "program";
    roots.config = folder / "home/.config";
    for (const auto& path : {roots.dataHome, roots.programFolder, roots.config})
        fs::create_directories(path);
    const fs::path programs = fs::canonical("/proc/self/exe").parent_path();
    const fs::path table = programs / "znaky.dat";
    if (fs::exists(table))
        fs::copy_file(table, roots.programFolder / "znaky.dat",
                      fs::copy_options::overwrite_existing);
    if (fs::exists(programs / "Sounds"))
        fs::copy(programs / "Sounds", roots.programFolder / "Sounds",
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    return roots;
}
