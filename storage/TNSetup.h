#pragma once

#include "storage/SafeFile.h"
#include "storage/TNSetupItem.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The settings of the signed-in user, read and written by key. Construction registers every known
// key with its type and default; the user's settings file then overrides them. Keys are compared
// byte by byte; keys the file brings that nobody registered are kept and written back.
//
// The window thread changes the settings while the worker reads some of them (proxy, account,
// sender), so every operation takes the store's lock.
//
// Passwords of the proxy and of the SMSmanager account are held in clear in memory and kept in the
// desktop's keyring or protected in the file; the service account's password is never written.
class TNSetup {
public:
    static constexpr int kFileVersion = 2;

    // magic: the settings file's magic text; the screen size names the window-geometry keys, so
    // each resolution keeps its own window placement.
    TNSetup(std::string magic, int screenWidth, int screenHeight);

    int count() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(items_.size());
    }
    // Only while no other thread changes the store (the item is not copied).
    const TNSetupItem& item(int i) const {
        std::lock_guard lock(mutex_);
        return *items_[static_cast<std::size_t>(i)];
    }

    int FindKey(std::string_view key) const;
    // Index of the key, appended with the type when missing; an existing key takes the type,
    // except a registered one, which keeps its registered type.
    int EnsureKey(std::string_view key, std::int32_t type);
    // For the array and list types the number is the element count; otherwise the value. A number
    // the key's type cannot hold in the file is refused (-1, nothing changes); a boolean is 0 or 1.
    int SetInt(std::string_view key, std::int32_t number, std::int32_t type);
    // A registered number key takes no text (-1).
    int SetText(std::string_view key, std::string_view text, std::int32_t type);
    // The registered defaults and nothing else, as before any settings file was read.
    void ResetToDefaults();

    bool GetBool(std::string_view key) const;
    std::int32_t GetInt(std::string_view key) const;
    std::string GetText(std::string_view key) const;
    std::string GetTextUrlEncoded(std::string_view key) const;

    // Reads the settings file over the defaults; false when it is missing or was not read whole
    // (the items read before the damage still apply).
    bool Load(const std::filesystem::path& settingsFile);
    // Writes every item in store order; false when nothing could be written.
    bool Save(const std::filesystem::path& settingsFile);

private:
    // A registered key with the screen size filled in ("OknoX_%dx%d").
    std::string RegisteredKey(const char* pattern) const;
    void Register();
    // The type a key is written with: its registered one, else the one asked for.
    std::int32_t TypeFor(std::string_view key, std::int32_t asked) const;
    bool ReadBody(TNFile& file);
    // False when a loaded item cannot take its key's registered type.
    bool TakeRegisteredType(TNSetupItem& item) const;
    bool WriteBody(TNFile& file, const std::filesystem::path& settingsFile) const;

    // Recursive: the operations call one another.
    mutable std::recursive_mutex mutex_;
    std::string magic_;
    int screenWidth_;
    int screenHeight_;
    // Finds keys by a string_view without building a string.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    using KeyIndex = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

    // Every registered key with its type; built once for each screen size and shared by every
    // store of that size.
    std::shared_ptr<const KeyIndex> registered_;
    std::shared_ptr<const KeyIndex> RegisteredTypes() const;
    std::vector<std::unique_ptr<TNSetupItem>> items_;
    // The index in items_ of every key, so that a file of many keys loads in linear time.
    KeyIndex index_;
    // The stored forms of passwords the keyring did not give when the file was read: written back
    // unchanged, so they are not lost, until the key is set anew.
    std::map<std::string, std::string> kept_;
    RecordFile file_;
};
