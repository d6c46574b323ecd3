#include "storage/TNUsers.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "platform/SecretStore.h"
#include "storage/TNDirs.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kMaxText8 = 255;
// Each account takes at least three length bytes and its flag.
constexpr std::uint64_t kMinRecordSize = 4;

// The C-locale rule: ASCII letters only, whatever the code page says about the others.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool ReadUser(TNFile& file, TNUser& user) {
    TNString stored;
    const bool ok = user.displayName.ReadFromFile(file, 8, true) &&
                    user.userKey.ReadFromFile(file, 8, true) && stored.ReadFromFile(file, 8, true);
    if (!ok)
        return false;
    unsigned char flag = 0;
    if (!file.ReadBytes(&flag, 1))
        return false;
    user.autoLogin = flag != 0;
    // A password that cannot be opened (another computer, another key) reads as empty; one in a
    // keyring that does not answer now stays where it is until a new password takes its place.
    std::string plain;
    if (platform::ReadSecret(stored.view(), plain) == platform::SecretRead::KeyringAway)
        user.keptPassword = stored;
    user.savedPassword.Assign(plain);
    stored.Clear();
    return true;
}

// The keyring entry of the account's password: unique per users file and account.
std::string SecretName(const std::filesystem::path& usersFile, const TNUser& user) {
    return usersFile.string() + "#" + user.userKey.str();
}

bool WriteUser(TNFile& file, const TNUser& user, const std::filesystem::path& usersFile) {
    std::string stored;
    if (user.savedPassword.view().empty() && !user.keptPassword.view().empty())
        stored = user.keptPassword.str();
    else
        platform::StoreSecret(SecretName(usersFile, user), user.savedPassword.view(), stored);
    // A protected form longer than the record can hold is not remembered rather than cut.
    if (stored.size() > kMaxText8)
        stored.clear();
    const TNString password(stored);
    return user.displayName.WriteToFile(file, 8, true) && user.userKey.WriteToFile(file, 8, true) &&
           password.WriteToFile(file, 8, true) &&
           TNCommon::WriteUInt(user.autoLogin ? 1 : 0, 1, file);
}

} // namespace

bool TNUsers::Load(const std::filesystem::path& usersFile) {
    if (usersFile.empty())
        return false;
    const RecordFile::Outcome outcome =
        file_.Read(usersFile, kMagic, {kFileVersion}, [this](TNFile& file, int) {
            // The header is recognised: the file's accounts replace the list, up to any damage.
            items_.clear();
            loaded = true;
            currentIndex = static_cast<std::int32_t>(TNCommon::ReadUInt(4, file));
            const std::uint32_t accounts = TNCommon::ReadUInt(4, file);
            if (!file.ok() || accounts > file.remaining() / kMinRecordSize)
                return false;
            for (std::uint32_t i = 0; i < accounts; ++i) {
                auto user = std::make_unique<TNUser>();
                if (!ReadUser(file, *user))
                    return false;
                items_.push_back(std::move(user));
            }
            return true;
        });
    if (currentIndex < -1 || currentIndex >= count())
        currentIndex = -1;
    return outcome == RecordFile::Outcome::Complete;
}

bool TNUsers::Save(const std::filesystem::path& usersFile) {
    if (items_.empty() || usersFile.empty() || !TNDirs::EnsureDirectory(usersFile.parent_path()))
        return false;
    return file_.Write(usersFile, kMagic, kFileVersion, [this, &usersFile](TNFile& file) {
        bool ok = TNCommon::WriteUInt(static_cast<std::uint32_t>(currentIndex), 4, file) &&
                  TNCommon::WriteUInt(static_cast<std::uint32_t>(items_.size()), 4, file);
        for (std::size_t i = 0; i < items_.size() && ok; ++i)
            ok = WriteUser(file, *items_[i], usersFile);
        return ok;
    });
}

int TNUsers::FindByKey(std::string_view signIn) const {
    const std::string wanted = AsciiLower(signIn);
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& user) {
        return AsciiLower(user->userKey.view()) == wanted;
    });
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

int TNUsers::SetUser(std::string_view displayName, std::string_view signIn, bool autoLogin,
                     std::string_view password) {
    int index = FindByKey(signIn);
    if (index < 0) {
        items_.push_back(std::make_unique<TNUser>());
        index = count() - 1;
    }
    TNUser& user = *items_[static_cast<std::size_t>(index)];
    user.displayName.Assign(AsciiLower(displayName));
    user.userKey.Assign(AsciiLower(signIn));
    user.autoLogin = autoLogin;
    user.savedPassword.Clear();
    user.savedPassword.Assign(password);
    user.keptPassword.Clear();
    return index;
}
