#pragma once

// The four stores as the crash tests use them: each can be saved with one of two contents (0 and
// 1, of different sizes) and loaded back. Shared by the writer program and the test.
#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "storage/TNSetup.h"
#include "storage/TNUsers.h"

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace crashstores {

struct Store {
    const char* name;
    const char* fileName;
    bool (*save)(const std::filesystem::path& folder, int content);
    // The number of items the store holds after loading the folder's file; -1 when the file was
    // not read whole.
    int (*load)(const std::filesystem::path& folder);
};

inline constexpr const char* kSetupMagic = "KalveraAppSetup";

inline TNString Numbered(std::string_view text, int i, int content) {
    return TNString(std::string(text) + " " + std::to_string(i) + (content ? " nový" : " starý"));
}

inline bool SaveSettings(const std::filesystem::path& folder, int content) {
    TNSetup setup(kSetupMagic, 1920, 1080);
    setup.SetText("Podpis_Text", Numbered("podpis", 0, content).view(), 51);
    setup.SetInt("Brana", 4 + content, 2);
    for (int i = 0; i < 200 + content * 50; ++i)
        setup.SetText("Klic" + std::to_string(i), Numbered("hodnota", i, content).view(), 51);
    return setup.Save(folder / "setup-dorin.dat");
}

inline int LoadSettings(const std::filesystem::path& folder) {
    TNSetup setup(kSetupMagic, 1920, 1080);
    return setup.Load(folder / "setup-dorin.dat") ? setup.count() : -1;
}

inline bool SaveUsers(const std::filesystem::path& folder, int content) {
    TNUsers users;
    for (int i = 0; i < 20 + content; ++i) {
        const std::string mail = "uzivatel" + std::to_string(i) + (content ? "b" : "a") + "@x.cz";
        users.SetUser(mail, mail, i % 2 == 0, "");
    }
    users.currentIndex = content;
    return users.Save(folder / "users-online.dat");
}

inline int LoadUsers(const std::filesystem::path& folder) {
    TNUsers users;
    return users.Load(folder / "users-online.dat") ? users.count() : -1;
}

// A store that says nothing about how it read its file moves an incomplete one aside when it
// saves next: a file still in place after a save was read whole.
inline bool KeptInPlace(const std::filesystem::path& file) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".unreadable"))
            return false;
    return true;
}

inline TNKontakty::Files ContactFiles(const std::filesystem::path& folder) {
    return {folder / "contacts-dorin.dat", folder / "contacts.dat", folder / "oldest.dat"};
}

inline bool SaveContacts(const std::filesystem::path& folder, int content) {
    TNCommon common;
    TNKontakty contacts(common);
    contacts.SetFiles(ContactFiles(folder));
    for (int i = 0; i < 500 - content; ++i) {
        TNKontakt& contact = contacts[contacts.Add(Numbered("Kontakt", i, content))];
        contact.phone().Assign(std::to_string(600000000 + i).c_str());
        contact.note = Numbered("poznámka", i, content);
    }
    return contacts.Save();
}

inline int LoadContacts(const std::filesystem::path& folder) {
    TNCommon common;
    TNKontakty contacts(common);
    contacts.SetFiles(ContactFiles(folder));
    bool needsUpload = false;
    contacts.Load(needsUpload);
    return contacts.Save() && KeptInPlace(folder / "contacts-dorin.dat") ? contacts.count() : -1;
}

inline TNArchiv::Files ArchiveFiles(const std::filesystem::path& folder) {
    return {folder / "sms-archive.dat", folder / "older.dat"};
}

inline bool SaveArchive(const std::filesystem::path& folder, int content) {
    TNArchiv archive;
    archive.SetFiles(ArchiveFiles(folder));
    for (int i = 0; i < 5000 + content; ++i)
        archive.Add(0, TNString(std::to_string(700000000 + i)), false,
                    Numbered("Text zprávy", i, content), TNString(), 4);
    return archive.Save();
}

inline int LoadArchive(const std::filesystem::path& folder) {
    TNArchiv archive;
    archive.SetFiles(ArchiveFiles(folder));
    archive.Load();
    return archive.Save() && KeptInPlace(folder / "sms-archive.dat") ? archive.count() : -1;
}

inline constexpr std::array kStores{
    Store{"settings", "setup-dorin.dat", SaveSettings, LoadSettings},
    Store{"users", "users-online.dat", SaveUsers, LoadUsers},
    Store{"contacts", "contacts-dorin.dat", SaveContacts, LoadContacts},
    Store{"archive", "sms-archive.dat", SaveArchive, LoadArchive},
};

// Test names and messages show the store by its name.
inline void PrintTo(const Store& store, std::ostream* out) {
    *out << store.name;
}

inline const Store* FindStore(std::string_view name) {
    for (const Store& store : kStores)
        if (name == store.name)
            return &store;
    return nullptr;
}

} // namespace crashstores
