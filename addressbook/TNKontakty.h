#pragma once

#include "core/TNString.h"
#include "core/TNTime.h"
#include "storage/SafeFile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class TNCommon;
class TNDirs;
class TNFile;

// One contact of the address book. Item 0 is the mobile number with the contact's gate, item 1
// the e-mail address.
class TNKontakt {
public:
    static constexpr int kPhoneItem = 0;
    static constexpr int kEmailItem = 1;
    static constexpr std::int32_t kPhoneType = 1;
    static constexpr std::int32_t kEmailType = 50;

    std::uint32_t serverId = 0;
    std::int32_t syncStamp = 0;
    bool modified = true;
    bool removed = false;
    bool deletePending = false;
    std::int32_t title = 0;
    TNString fullName;
    TNString whoIsIt;
    bool showWhoIsIt = false;
    std::int32_t legacyNumber = 0; // from version-2 files only, never written
    TNString legacyText;           // from version-1 and version-2 files only, never written
    std::int32_t groupsCount = 0;
    std::int32_t anniversariesCount = 1;
    std::uint32_t anniversaryId = 0;
    std::int32_t anniversaryType = 1;
    TNTime birthday; // only the date is used
    bool notify = false;
    std::int32_t itemsCount = 2;
    std::array<std::uint32_t, 2> itemId{0, 0};
    std::array<std::int32_t, 2> itemType{kPhoneType, kEmailType};
    std::array<TNString, 2> itemName;
    std::array<TNString, 2> itemValue;
    std::array<std::int32_t, 2> itemInfo{0, 0}; // the phone item's gate; 0 for the e-mail
    std::int32_t prefixIndex = 0;
    TNString note;

    TNString& phone() { return itemValue[kPhoneItem]; }
    const TNString& phone() const { return itemValue[kPhoneItem]; }
    TNString& email() { return itemValue[kEmailItem]; }
    const TNString& email() const { return itemValue[kEmailItem]; }
    std::int32_t gateId() const { return itemInfo[kPhoneItem]; }

    // Shown in the lists and counted against the capacity.
    bool IsListed() const { return !removed && !deletePending; }

    void Clear() { *this = TNKontakt{}; }
    void CopyFrom(const TNKontakt& other) { *this = other; }

    // Version 3, or the older forms 1 and 2. False when the file ended inside the record.
    bool ReadRecord(TNFile& file, int version);
    // Always version 3.
    bool WriteRecord(TNFile& file) const;
};

// The user's address book: every contact in storage order (removed and pending ones included),
// the visible list in display order, and the contact being edited.
//
// The worker's synchronisation and the window thread both use the store. The operations do not
// lock by themselves: whoever works on the store while the other thread may, holds lock() around
// that work.
class TNKontakty {
public:
    static constexpr const char* kMagic = "KalveraContacts";
    static constexpr int kVersion = 3;
    static constexpr int kMaxContacts = 1000;
    static constexpr int kSortByName = 0;

    // The files the store reads; only `current` is ever written.
    struct Files {
        std::filesystem::path current; // the user's contacts file
        std::filesystem::path legacy;  // the user's "contacts.dat", deleted once converted
        std::filesystem::path oldest;  // the first program's file, converted and left in place
    };

    // Names are ordered by the collation table of `common`.
    explicit TNKontakty(const TNCommon& common);

    std::int32_t lastContactsSync = 0;
    TNKontakt editBuffer;
    std::int32_t sortColumn = kSortByName;
    bool sortDescending = false;
    std::int32_t mainSelection = -1;
    std::int32_t dialogSelection = -1;
    // The address book page's row last selected with the mouse, -1 for none.
    std::int32_t dialogRememberedRow = -1;
    std::int32_t editedIndex = -1;
    // Set by the synchronisation when contacts came or went; the window then rebuilds its lists.
    std::atomic<bool> refreshNeeded{false};

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Where the files are; set again after every change of the user's folders (sign-in, switch
    // of the storage mode).
    void SetFiles(const Files& files) { files_ = files; }
    void SetFiles(const TNDirs& dirs);
    const Files& files() const { return files_; }

    int count() const { return static_cast<int>(items_.size()); }
    TNKontakt& operator[](int i) { return *items_[static_cast<std::size_t>(i)]; }
    const TNKontakt& operator[](int i) const { return *items_[static_cast<std::size_t>(i)]; }
    bool IsIndex(int i) const { return i >= 0 && i < count(); }

    // Grows the store to n contacts, the new ones with defaults. False when memory is short.
    bool Resize(int n);
    // Removes every contact and empties the visible list.
    void Clear();
    // Appends a contact with that name. Its index, or -1 when memory is short.
    int Add(const TNString& fullName);
    int FindByServerId(std::uint32_t serverId) const;
    // The first listed contact at or after `start` whose number equals the text byte for byte, or
    // -1. A deleted contact is no longer anybody's number.
    int FindByPhone(const TNString& number, int start = 0) const;

    // Contacts neither removed nor pending deletion: what the capacity limits.
    int ListedCount() const;
    bool HasRoom() const { return ListedCount() < kMaxContacts; }

    // The user deleted the contact: hidden at once, sent to the service as a deletion at the next
    // synchronisation, removed for good after it. False for an index outside the store.
    bool MarkForDeletion(int index);
    // Every contact still in the store goes to the service again at the next synchronisation.
    void MarkAllModified();

    // The listed contacts' indices by name for column 0 ascending (equal names keep their order),
    // in storage order for anything else.
    std::vector<int> ListedInOrder(int column, bool descending) const;
    // Rebuilds the visible list, the contacts sidebar's rows, in that order. A list of its own
    // (the address book page) makes its rows with ListedInOrder, so that the sidebar's rows keep
    // meaning the contacts they show until the sidebar is rebuilt.
    void BuildVisible(int column, bool descending);
    const std::vector<int>& visible() const { return visible_; }
    int visibleCount() const { return static_cast<int>(visible_.size()); }
    // The contact index shown in that row, or -1.
    int VisibleAt(int row) const;
    int appliedColumn() const { return appliedColumn_; }
    bool appliedDescending() const { return appliedDescending_; }

    // Reads the contacts file, or converts an older one into it. needsUpload tells the caller to
    // request a synchronisation. A file that could not be read whole is kept beside at once and
    // every contact asked of the service again.
    void Load(bool& needsUpload);
    // Where the last Load kept a damaged contacts file beside, once; empty when it kept none.
    std::optional<std::filesystem::path> TakeKeptDamagedFile() {
        return std::exchange(keptDamaged_, {});
    }
    // Writes every contact that is not removed. True when the file was written.
    bool Save();

    // "Nelze přidat další kontakty" and its text naming the capacity, for the commands that add.
    static TNString CapacityCaption();
    static TNString CapacityMessage();
    // The information bar's notice that the damaged file was kept beside at that path.
    static TNString DamagedFileNotice(const std::filesystem::path& kept);
    // Shown by the editor when a contact cannot be added for lack of memory.
    static TNString AddFailedMessage();

private:
    bool ReadCurrent(TNFile& file, bool& needsUpload);
    bool ReadOlder(TNFile& file, int version);
    bool ReadRecords(TNFile& file, std::uint32_t records, int version);
    bool WriteBody(TNFile& file) const;
    // Converts an older file; true when it held contacts of a known older form.
    bool ConvertOlder(const std::filesystem::path& path, bool deleteWhenConverted);

    const TNCommon& common_;
    std::mutex mutex_;
    Files files_;
    RecordFile recordFile_;
    std::vector<std::unique_ptr<TNKontakt>> items_;
    std::vector<int> visible_;
    std::optional<std::filesystem::path> keptDamaged_;
    std::int32_t appliedColumn_ = -1;
    bool appliedDescending_ = false;
};
