/*
 * Keeps the user's settings as a list of typed items plus a key-to-index map. The list is first
 * seeded from the registered table with each key's type and default, then overlaid by a record
 * file. SetInt and SetText look up the registered type before touching an item, so a registered
 * key keeps its type and its file range. Load turns protected passwords back into clear text
 * through the platform secret store and skips file items whose type cannot become the registered
 * one. Save blanks the account password, then writes every item, protecting passwords on a copy;
 * kept_ carries unopened stored forms from Load to Save.
 */
#include "storage/TNSetup.h"

#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "platform/SecretStore.h"
#include "storage/TNDirs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace {

using T = TNSetupItem;

// The value is the default given to SetInt at registration, so for an array or list type it would
// be an element count.
struct Registered {
    const char* key; // "%dx%d" is filled with the screen size
    std::int32_t type;
    std::int32_t value;
};

// Every known key with its type and default, in the order of the file.
constexpr std::array kRegistered{
    Registered{"ShowTrayIcon403", T::kBool, 0},
    Registered{"LastSynchronisationTime", T::kInt32, 0},
    Registered{"PopupAdLastID", T::kInt32, 0},
    Registered{"Proxy_Pouzivat", T::kBool, 0},
    Registered{"Proxy_Overovat", T::kBool, 0},
    Registered{"ZobrazovatRozsirenyTitulek", T::kBool, 1},
    Registered{"PoziceSidebaru", T::kSmallInt, 2},
    Registered{"SirkaSidebaru", T::kInt16, 180},
    Registered{"SekceSidebaru", T::kInt16, 0},
    Registered{"PoziceFastu", T::kSmallInt, 1},
    Registered{"ZobrazitMoznostiKontaktu", T::kBool, 1},
    Registered{"OknoX_%dx%d", T::kInt32, -1},
    Registered{"OknoY_%dx%d", T::kInt32, -1},
    Registered{"SirkaOkna_%dx%d", T::kInt32, 750},
    Registered{"VyskaOkna_%dx%d", T::kInt32, 570},
    Registered{"Maximalizovano_%dx%d", T::kBool, 0},
    Registered{"ID", T::kInt32, -1},
    Registered{"TrideniKontaktu", T::kSmallInt, 1},
    Registered{"TriditKontaktySestupne", T::kBool, 0},
    Registered{"Predvolba", T::kInt16, 0},
    Registered{"Brana", T::kInt16, 0},
    Registered{"Archivovat", T::kBool, 1},
    Registered{"VymazatText", T::kBool, 1},
    Registered{"VymazatCislo", T::kBool, 0},
    Registered{"PovolitZvuk", T::kBool, 1},
    Registered{"DoNoveZpravyPouzitCisloPrijemce", T::kBool, 1},
    Registered{"AutomatickeNastaveniOperatoraPodlePredvolby", T::kBool, 1},
    Registered{"PovolitAutomatickyRestart3", T::kBool, 1},
    Registered{"ZabezpecitHeslem", T::kBool, 0},
    Registered{"SmsUcet_ID", T::kInt32, -1},
    Registered{"SmsUcet_PamatovatHesloProOdeslaniPlacenychZprav", T::kBool, 1},
    Registered{"SmsUcet_NastaveniOdesilatele", T::kSmallInt, 0},
    Registered{"SmsUcet_OdesilatelAutorizovan", T::kBool, 0},
    Registered{"SmsUcet_Odesilatel2Autorizovan", T::kBool, 0},
    Registered{"SmsUcet_Odesilatel3Autorizovan", T::kBool, 0},
    Registered{"SMSPayment", T::kInt16, 160},
    Registered{"PriVypadkuOdeslatPlacenouSMS", T::kBool, 1},
    Registered{"Dotaz_PriVypadkuOdeslatPlacenouSMS", T::kBool, 0},
    Registered{"TMobileZdarma_Upozorneno", T::kBool, 0},
    Registered{"Novinky_ID", T::kInt32, 0},
    Registered{"Novinky_Cas", T::kInt32, 0},
    Registered{"Novinky_ID2", T::kInt32, 0},
    Registered{"Novinky_Cas2", T::kInt32, 0},
    Registered{"Novinky_Typ", T::kInt32, 0},
    Registered{"Podpis_Vkladat", T::kBool, 0},
    Registered{"UvitaciDialogZobrazen", T::kBool, 0},
    Registered{"ZavritReklamniPruh", T::kBool, 0},
    Registered{"ZavritHorniReklamniPruh", T::kBool, 0},
    Registered{"ZakazatDialogovouReklamu", T::kBool, 0},
    Registered{"PocetSpusteni2", T::kInt32, 0},
    Registered{"PovolitAutomatickouAktualizaci", T::kBool, 1},
    Registered{"HideOnMinimize", T::kBool, 0},
    Registered{"Kredit", T::kInt32, -1},
    Registered{"CreditOK", T::kBool, 0},
    Registered{"ShowInfoPanelAds", T::kBool, 1},
    Registered{"AppDB_FilenameChanged", T::kBool, 0},
    Registered{"ConDB_FilenameChanged", T::kBool, 0},
    Registered{"MailDB_FilenameChanged", T::kBool, 0},
    Registered{"ShowStatusBar", T::kBool, 1},
    Registered{"SMSmanagerSenderID", T::kSmallInt, 0},
    Registered{"SMSmanagerCredit", T::kInt32, -1},
    Registered{"VodafoneSenderID", T::kSmallInt, 0},
    Registered{"SettingsStartup", T::kBool, 1},
    Registered{"SettingsAppExitAllowed", T::kBool, 0},
};

// Written protected, never in clear.
constexpr std::array<std::string_view, 2> kProtectedKeys{"Proxy_Pass", "SMSmanagerPass"};
// Never written at all.
constexpr std::string_view kAccountPasswordKey = "SmsUcet_Pass";

constexpr int kMaxText8 = 255;

// These are the types whose whole value lives in the item's value field; texts, dates, arrays and
// lists do not.
bool IsNumberType(std::int32_t type) {
    return type == T::kSmallInt || type == T::kInt16 || type == T::kInt32 || type == T::kBool;
}

// A number the file form of its type gives back unchanged (a boolean reads back as 0 or 1).
bool FitsType(std::int32_t type, std::int32_t number) {
    switch (type) {
    case T::kSmallInt:
        return number >= 0 && number <= 0xFF;
    case T::kInt16:
        return number >= 0 && number <= 0xFFFF;
    default:
        return true;
    }
}

// Applied before storing, so a boolean set to 5 or read as -1 is held as 1, matching what the file
// gives back.
std::int32_t StoredNumber(std::int32_t type, std::int32_t number) {
    return type == T::kBool ? (number != 0 ? 1 : 0) : number;
}

// Exact byte comparison against the two protected names; only these go through the secret store on
// read and write.
bool IsProtectedKey(const TNString& key) {
    return std::find(kProtectedKeys.begin(), kProtectedKeys.end(), key.view()) !=
           kProtectedKeys.end();
}

// The item as it goes into the file: a protected key carries its keyring or protected form,
// widened to a 16-bit length when the form outgrows an 8-bit one. Without a key to protect with,
// the value is left out rather than written in clear.
void ProtectForFile(TNSetupItem& item, const std::filesystem::path& settingsFile,
                    const std::string* kept) {
    // When Load could not open the stored form and the key was not set since (its text is empty),
    // the stored form is written back as it was; otherwise the clear text is protected anew under
    // a name built from the file path and the key.
    std::string stored;
    if (kept != nullptr && item.text.view().empty())
        stored = *kept;
    else
        platform::StoreSecret(settingsFile.string() + "#" + item.key.str(), item.text.view(),
                              stored);
    // A protected form is longer than the clear text, so an 8-bit text may need a 16-bit prefix; a
    // 300-byte form becomes kText16.
    if (item.type == T::kText8 && stored.size() > kMaxText8)
        item.type = T::kText16;
    // Clear before Assign, so the clear password left in this copy is wiped, not just overwritten.
    item.text.Clear();
    item.text.Assign(stored);
}

} // namespace

TNSetup::TNSetup(std::string magic, int screenWidth, int screenHeight)
    : magic_(std::move(magic)), screenWidth_(screenWidth), screenHeight_(screenHeight),
      registered_(RegisteredTypes()) {
    // Runs after registered_ is set, since Register's SetInt calls look types up in it.
    Register();
}

std::shared_ptr<const TNSetup::KeyIndex> TNSetup::RegisteredTypes() const {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::shared_ptr<const KeyIndex>> bySize;
    const std::lock_guard lock(mutex);
    // Stores of the same screen size share one built index, e.g. all 1920x1080 stores share one
    // map holding "OknoX_1920x1080"; the lock guards the function-level map across threads.
    std::shared_ptr<const KeyIndex>& types = bySize[{screenWidth_, screenHeight_}];
    if (!types) {
        auto built = std::make_shared<KeyIndex>();
        built->reserve(kRegistered.size());
        for (const Registered& entry : kRegistered)
            built->emplace(RegisteredKey(entry.key), entry.type);
        types = std::move(built);
    }
    return types;
}

std::string TNSetup::RegisteredKey(const char* pattern) const {
    char key[96];
    // Patterns without %d ignore the two size arguments, so plain keys come back unchanged.
    std::snprintf(key, sizeof key, pattern, screenWidth_, screenHeight_);
    return key;
}

void TNSetup::Register() {
    // Reserving both containers avoids regrowth while the 60-odd registered keys are added in
    // table order, which is the order Save writes them.
    items_.reserve(kRegistered.size());
    index_.reserve(kRegistered.size());
    for (const Registered& entry : kRegistered)
        SetInt(RegisteredKey(entry.key), entry.value, entry.type);
}

void TNSetup::ResetToDefaults() {
    std::lock_guard lock(mutex_);
    // The old values may be passwords.
    for (const auto& item : items_)
        item->text.Clear();
    // registered_ is left as is: the screen size has not changed, so the shared type index still
    // applies.
    items_.clear();
    index_.clear();
    kept_.clear();
    Register();
}

// Unregistered keys take whatever type the caller asks for, so the same key can change type
// between calls.
std::int32_t TNSetup::TypeFor(std::string_view key, std::int32_t asked) const {
    const auto found = registered_->find(key);
    return found == registered_->end() ? asked : static_cast<std::int32_t>(found->second);
}

int TNSetup::FindKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    return found == index_.end() ? -1 : static_cast<int>(found->second);
}

// Takes the lock again before FindKey locks; the recursive mutex allows that.
int TNSetup::EnsureKey(std::string_view key, std::int32_t type) {
    std::lock_guard lock(mutex_);
    int index = FindKey(key);
    if (index < 0) {
        auto item = std::make_unique<TNSetupItem>();
        item->key.Assign(key);
        index_.emplace(std::string(key), items_.size());
        items_.push_back(std::move(item));
        index = count() - 1;
    }
    // Only the type is replaced; an existing item's value, text and elements stay, so a key
    // changed from text to number still holds its old text.
    items_[static_cast<std::size_t>(index)]->type = TypeFor(key, type);
    return index;
}

int TNSetup::SetInt(std::string_view key, std::int32_t number, std::int32_t asked) {
    std::lock_guard lock(mutex_);
    // For a registered key the caller's type is ignored, e.g. SetInt("PoziceSidebaru", 300,
    // kInt32) checks 300 against kSmallInt and returns -1.
    const std::int32_t type = TypeFor(key, asked);
    if (IsNumberType(type)) {
        if (!FitsType(type, number))
            return -1;
        number = StoredNumber(type, number);
    }
    // The item must carry the array or list type before resizing, because ResizeIntArray and
    // ResizeStringList refuse any other type and set value to 0.
    const int index = EnsureKey(key, type);
    TNSetupItem& item = *items_[static_cast<std::size_t>(index)];
    if (TNSetupItem::IsArrayType(type))
        item.ResizeIntArray(number);
    else if (TNSetupItem::IsListType(type))
        item.ResizeStringList(number);
    else
        item.value = number;
    return index;
}

int TNSetup::SetText(std::string_view key, std::string_view text, std::int32_t type) {
    std::lock_guard lock(mutex_);
    // Asking with kText8 means an unregistered key always passes this check; only a registered
    // number key is refused.
    if (IsNumberType(TypeFor(key, T::kText8)))
        return -1;
    const int index = EnsureKey(key, type);
    // Setting a protected key anew drops the stored form kept from Load, so Save protects the new
    // text instead.
    kept_.erase(std::string(key));
    TNString& stored = items_[static_cast<std::size_t>(index)]->text;
    // The old value may be a password.
    stored.Clear();
    stored.Assign(text);
    return index;
}

bool TNSetup::GetBool(std::string_view key) const {
    return GetInt(key) != 0;
}

std::int32_t TNSetup::GetInt(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const int index = FindKey(key);
    // A missing key reads as 0, indistinguishable from a stored 0; a text item reads as its value
    // field.
    return index < 0 ? 0 : items_[static_cast<std::size_t>(index)]->value;
}

std::string TNSetup::GetText(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const int index = FindKey(key);
    return index < 0 ? std::string() : items_[static_cast<std::size_t>(index)]->text.str();
}

std::string TNSetup::GetTextUrlEncoded(std::string_view key) const {
    return TNCommon::UrlEncode(GetText(key));
}

bool TNSetup::Load(const std::filesystem::path& settingsFile) {
    std::lock_guard lock(mutex_);
    if (settingsFile.empty())
        return false;
    // Only version kFileVersion is accepted; ReadBody runs inside the record file's read and its
    // result decides the outcome.
    const RecordFile::Outcome outcome =
        file_.Read(settingsFile, magic_.c_str(), {kFileVersion},
                   [this](TNFile& file, int) { return ReadBody(file); });
    return outcome == RecordFile::Outcome::Complete;
}

bool TNSetup::ReadBody(TNFile& file) {
    // The item count is a 4-byte unsigned value read ahead of the items.
    const std::uint32_t itemCount = TNCommon::ReadUInt(4, file);
    // Every item takes at least its type byte and the length of its key.
    if (!file.ok() || itemCount > file.remaining() / 2)
        return false;
    // One scratch item is reused; ReadItem resets it each time, and only items that pass are
    // copied into the store.
    TNSetupItem item;
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        if (!item.ReadItem(file))
            return false;
        if (IsProtectedKey(item.key)) {
            std::string plain;
            // When the keyring is away, the stored form is kept for Save and the item's text
            // becomes the empty clear text; any other result drops an earlier kept form for the
            // key.
            if (platform::ReadSecret(item.text.view(), plain) == platform::SecretRead::KeyringAway)
                kept_[item.key.str()] = item.text.str();
            else
                kept_.erase(item.key.str());
            item.text.Clear();
            item.text.Assign(plain);
        }
        // A skipped item leaves the registered default or any earlier value in place.
        if (!TakeRegisteredType(item))
            continue;
        const int index = EnsureKey(item.key.view(), item.type);
        items_[static_cast<std::size_t>(index)]->CopyFrom(item);
    }
    // The last item read may still hold a clear password.
    item.text.Clear();
    return true;
}

bool TNSetup::TakeRegisteredType(TNSetupItem& item) const {
    // An unregistered key returns its own type here and is always taken over.
    const std::int32_t type = TypeFor(item.key.view(), item.type);
    if (type == item.type)
        return true;
    // A file of an earlier version may hold a registered key in another form: a number that the
    // registered type holds is taken over, anything else leaves the default.
    if (!IsNumberType(item.type) || !IsNumberType(type) || !FitsType(type, item.value))
        return false;
    // e.g. "SirkaSidebaru" stored as kInt32 200 becomes kInt16 200; as kInt32 70000 it fails
    // FitsType and the default 180 stays.
    item.type = type;
    item.value = StoredNumber(type, item.value);
    return true;
}

bool TNSetup::Save(const std::filesystem::path& settingsFile) {
    std::lock_guard lock(mutex_);
    // Runs before the path check, so even a failed Save has already blanked the in-memory account
    // password.
    SetText(kAccountPasswordKey, "", T::kText8);
    // The settings directory is created on demand; an empty path or a failed creation writes
    // nothing.
    if (settingsFile.empty() || !TNDirs::EnsureDirectory(settingsFile.parent_path()))
        return false;
    return file_.Write(
        settingsFile, magic_.c_str(), kFileVersion,
        [this, &settingsFile](TNFile& file) { return WriteBody(file, settingsFile); });
}

bool TNSetup::WriteBody(TNFile& file, const std::filesystem::path& settingsFile) const {
    // The count is the full item count, so every item is written, protected ones included, even
    // when their text ends up empty.
    bool ok = TNCommon::WriteUInt(static_cast<std::uint32_t>(items_.size()), 4, file);
    for (std::size_t i = 0; i < items_.size() && ok; ++i) {
        const TNSetupItem& item = *items_[i];
        if (!IsProtectedKey(item.key)) {
            ok = item.WriteItem(file);
            continue;
        }
        // Protection works on a copy, so the store keeps the clear password for the running
        // program.
        TNSetupItem stored;
        stored.CopyFrom(item);
        const auto kept = kept_.find(item.key.str());
        ProtectForFile(stored, settingsFile, kept == kept_.end() ? nullptr : &kept->second);
        ok = stored.WriteItem(file);
        // The copy held the clear text before ProtectForFile; it is wiped here whether the write
        // succeeded or not.
        stored.text.Clear();
    }
    return ok;
}
