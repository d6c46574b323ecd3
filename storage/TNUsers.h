#pragma once

#include "core/TNString.h"
#include "storage/SafeFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

// One account that has signed in on this computer (or on this portable disk).
struct TNUser {
    TNString displayName;   // the sign-in address, lower case
    TNString userKey;       // the sign-in address, lower case; names the user's data folder
    TNString savedPassword; // for the automatic sign-in; empty when not remembered
    // The stored form of a remembered password the keyring did not give when the file was read:
    // written back unchanged, so the password is not lost, until a new password is set.
    TNString keptPassword;
    bool autoLogin = true;
};

// The accounts offered in the login box, the one signed in last, and the remembered password,
// kept in the users file. The password is kept in the desktop's keyring or stored protected.
class TNUsers {
public:
    static constexpr const char* kMagic = "KalveraUsersFile";
    static constexpr int kFileVersion = 2;

    std::int32_t currentIndex = -1;
    bool loaded = false;

    int count() const { return static_cast<int>(items_.size()); }
    TNUser& operator[](int i) { return *items_[static_cast<std::size_t>(i)]; }
    const TNUser& operator[](int i) const { return *items_[static_cast<std::size_t>(i)]; }

    // Replaces the list with the file's accounts; a missing or foreign file leaves it as it was.
    // False unless the file was read whole (accounts before a damaged one are kept).
    bool Load(const std::filesystem::path& usersFile);
    // Writes the list; an empty list writes nothing and leaves an existing file alone.
    bool Save(const std::filesystem::path& usersFile);
    // Index of the account whose key equals the text without regard to ASCII letter case, or -1.
    int FindByKey(std::string_view signIn) const;
    // Finds or appends the account and sets its names (lower case), flag and password.
    int SetUser(std::string_view displayName, std::string_view signIn, bool autoLogin,
                std::string_view password);

private:
    std::vector<std::unique_ptr<TNUser>> items_;
    RecordFile file_;
};
