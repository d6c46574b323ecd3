/*
 * Keeps the address book's contacts in memory and stores them in a version-3 record file, reading
 * older versions 1 and 2 for conversion. Each TNKontakt reads its record in the layout of the
 * given version and always writes the version-3 layout. TNKontakty wraps the records in a header
 * (last sync time, four zero bytes, record count) and skips removed contacts when writing. Load
 * reads the current file, resets the sync time and saves when the file was cut short, and converts
 * an older file only when no current file exists.
 */
#include "addressbook/TNKontakty.h"

#include "addressbook/StoreFile.h"
#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "core/Win1250.h"

#include <algorithm>
#include <new>
#include <string>
#include <system_error>

using storefile::Read;
using storefile::Write;

namespace {

// The fewest bytes a record can take (every text empty), by version.
constexpr std::size_t kMinRecordBytes[] = {0, 23, 27, 50};

bool ReadText(TNFile& file, int prefixBits, TNString& text) {
    return text.ReadFromFile(file, prefixBits, true);
}

bool WriteText(TNFile& file, int prefixBits, const TNString& text) {
    return text.WriteToFile(file, prefixBits, true);
}

} // namespace

bool TNKontakt::ReadRecord(TNFile& file, int version) {
    bool ok = true;
    if (version >= 3) {
        Read(file, 4, serverId);
        Read(file, 4, syncStamp);
        Read(file, 1, modified);
        Read(file, 1, deletePending);
        Read(file, 1, title);
        ok = ReadText(file, 8, fullName) && ReadText(file, 8, whoIsIt);
        Read(file, 1, showWhoIsIt);
        ok = ok && ReadText(file, 16, note);
        Read(file, 2, groupsCount);
        Read(file, 2, anniversariesCount);
        Read(file, 4, anniversaryId);
        Read(file, 1, anniversaryType);
        ok = ok && birthday.ReadDate(file);
        Read(file, 1, notify);
        Read(file, 2, itemsCount);
        // The loop stops after the first item whose texts failed; ok is overwritten inside it, but
        // the loop condition already required it true, so no earlier failure is lost.
        for (std::size_t i = 0; i < 2 && ok; ++i) {
            Read(file, 4, itemId[i]);
            Read(file, 1, itemType[i]);
            ok = ReadText(file, 8, itemName[i]) && ReadText(file, 8, itemValue[i]);
            Read(file, 2, itemInfo[i]);
        }
        return ok && file.ok();
    }
    // The older forms keep a name, a birthday, a number with its gate, an e-mail and a note.
    file.Skip(4);
    ok = ReadText(file, 8, fullName);
    file.Skip(1);
    title = 0;
    ok = ok && birthday.ReadDate(file);
    Read(file, 1, notify);
    // Only version 2 carries the four-byte legacyNumber, which is why its minimum record is 27
    // bytes against 23 for version 1.
    if (version == 2)
        Read(file, 4, legacyNumber);
    ok = ok && ReadText(file, 32, legacyText);
    Read(file, 2, prefixIndex);
    // The older number and e-mail are read straight into the texts that phone() and email()
    // return.
    ok = ok && ReadText(file, 8, phone());
    Read(file, 2, itemInfo[kPhoneItem]);
    ok = ok && ReadText(file, 8, email()) && ReadText(file, 16, note);
    return ok && file.ok();
}

bool TNKontakt::WriteRecord(TNFile& file) const {
    Write(file, serverId, 4);
    Write(file, syncStamp, 4);
    Write(file, modified, 1);
    Write(file, deletePending, 1);
    Write(file, title, 1);
    WriteText(file, 8, fullName);
    WriteText(file, 8, whoIsIt);
    Write(file, showWhoIsIt, 1);
    WriteText(file, 16, note);
    // The file keeps exactly one anniversary (the birthday) and two items; group membership and
    // the items' names live only at the service.
    Write(file, 0, 2);
    Write(file, 1, 2);
    Write(file, anniversaryId, 4);
    Write(file, anniversaryType, 1);
    birthday.WriteDate(file);
    Write(file, notify, 1);
    Write(file, 2, 2);
    const std::int32_t types[] = {kPhoneType, kEmailType};
    // Item types come from the constants rather than itemType, item names are written empty, and
    // the e-mail item's info is always 0.
    const std::int32_t infos[] = {itemInfo[kPhoneItem], 0};
    for (std::size_t i = 0; i < 2; ++i) {
        Write(file, itemId[i], 4);
        Write(file, types[i], 1);
        WriteText(file, 8, TNString());
        WriteText(file, 8, itemValue[i]);
        Write(file, infos[i], 2);
    }
    return file.ok();
}

TNKontakty::TNKontakty(const TNCommon& common) : common_(common) {}

bool TNKontakty::Resize(int n) {
    if (n < 0)
        return false;
    try {
        // On bad_alloc the contacts appended so far remain and false is returned; an n below
        // count() shrinks nothing.
        items_.reserve(static_cast<std::size_t>(n));
        while (count() < n)
            items_.push_back(std::make_unique<TNKontakt>());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TNKontakty::Clear() {
    items_.clear();
    // visible_ holds indexes into items_, so it is emptied with them.
    visible_.clear();
}

int TNKontakty::Add(const TNString& fullName) {
    try {
        auto contact = std::make_unique<TNKontakt>();
        contact->fullName.Assign(fullName);
        items_.push_back(std::move(contact));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return count() - 1;
}

int TNKontakty::FindByServerId(std::uint32_t serverId) const {
    for (int i = 0; i < count(); ++i)
        if ((*this)[i].serverId == serverId)
            return i;
    return -1;
}

int TNKontakty::FindByPhone(const TNString& number, int start) const {
    for (int i = std::max(start, 0); i < count(); ++i)
        if ((*this)[i].IsListed() && (*this)[i].phone() == number)
            return i;
    return -1;
}

int TNKontakty::ListedCount() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [](const auto& c) { return c->IsListed(); }));
}

bool TNKontakty::MarkForDeletion(int index) {
    if (!IsIndex(index))
        return false;
    TNKontakt& contact = (*this)[index];
    // Clearing removed while setting modified and deletePending keeps the contact in the saved
    // file, which then carries its delete flag.
    contact.deletePending = true;
    contact.modified = true;
    contact.removed = false;
    return true;
}

void TNKontakty::MarkAllModified() {
    for (const auto& contact : items_)
        if (!contact->removed)
            contact->modified = true;
}

std::vector<int> TNKontakty::ListedInOrder(int column, bool descending) const {
    std::vector<int> listed;
    for (int i = 0; i < count(); ++i)
        if ((*this)[i].IsListed())
            listed.push_back(i);
    // Only the name column in ascending order is sorted, using the collation comparison, and
    // stable_sort keeps storage order among equal names; any other choice returns the listed
    // contacts in storage order.
    if (column == kSortByName && !descending)
        std::stable_sort(listed.begin(), listed.end(), [this](int a, int b) {
            return common_.CompareCollated((*this)[a].fullName.data(), (*this)[b].fullName.data()) <
                   0;
        });
    return listed;
}

void TNKontakty::BuildVisible(int column, bool descending) {
    visible_ = ListedInOrder(column, descending);
    appliedColumn_ = column;
    appliedDescending_ = descending;
}

int TNKontakty::VisibleAt(int row) const {
    return row >= 0 && row < visibleCount() ? visible_[static_cast<std::size_t>(row)] : -1;
}

bool TNKontakty::ReadCurrent(TNFile& file, bool& needsUpload) {
    Clear();
    std::uint32_t records = 0;
    // Current header: last sync time, four bytes written as zero, then the record count.
    Read(file, 4, lastContactsSync);
    file.Skip(4);
    Read(file, 4, records);
    const bool complete = file.ok() && ReadRecords(file, records, kVersion);
    // needsUpload is taken even when the records stopped early, from the contacts that were read
    // whole.
    needsUpload = std::any_of(items_.begin(), items_.end(),
                              [](const auto& contact) { return contact->modified; });
    return complete;
}

bool TNKontakty::ReadOlder(TNFile& file, int version) {
    Clear();
    std::uint32_t records = 0;
    // The older header differs: a skipped word, then the count, then another skipped word.
    file.Skip(4);
    Read(file, 4, records);
    file.Skip(4);
    return file.ok() && ReadRecords(file, records, version);
}

bool TNKontakty::ReadRecords(TNFile& file, std::uint32_t records, int version) {
    return storefile::ReadRecords(
        file, records, kMinRecordBytes[version], items_,
        [&](TNKontakt& contact) { return contact.ReadRecord(file, version); });
}

bool TNKontakty::ConvertOlder(const std::filesystem::path& path, bool deleteWhenConverted) {
    if (!storefile::IsUsable(path))
        return false;
    bool known = false;
    // Its own reader: the older file is never written, so nothing about it is to be remembered.
    RecordFile reader;
    const RecordFile::Outcome outcome =
        reader.Read(path, kMagic, {1, 2}, [&](TNFile& file, int version) {
            known = true;
            return ReadOlder(file, version);
        });
    if (!known)
        return false;
    // The older file is removed or set aside only after the converted contacts were saved; the
    // result is true once anything was read, even when saving failed.
    if (Save() && deleteWhenConverted) {
        // What could not be read whole stays beside rather than being deleted.
        if (outcome == RecordFile::Outcome::Complete) {
            std::error_code error;
            std::filesystem::remove(path, error);
        } else {
            KeepUnreadable(path);
        }
    }
    return true;
}

void TNKontakty::Load(bool& needsUpload) {
    needsUpload = false;
    if (!storefile::IsUsable(files_.current))
        return;
    const RecordFile::Outcome outcome =
        recordFile_.Read(files_.current, kMagic, {kVersion},
                         [&](TNFile& file, int) { return ReadCurrent(file, needsUpload); });
    if (outcome == RecordFile::Outcome::Incomplete) {
        // The contacts after the damage are still at the service, which sends only what changed
        // since the file's time: ask for every contact, as a new installation does. The damaged
        // file goes beside at once, so that the user can be told where it is.
        lastContactsSync = 0;
        if (Save())
            keptDamaged_ = recordFile_.TakeKeptBeside();
        return;
    }
    std::error_code error;
    // Older files are converted only into a place where no contacts file exists.
    if (outcome != RecordFile::Outcome::Missing || std::filesystem::exists(files_.current, error))
        return;
    // The legacy file is preferred and removed after conversion; the oldest file is converted and
    // left where it is.
    const bool converted = std::filesystem::exists(files_.legacy, error)
                               ? ConvertOlder(files_.legacy, true)
                               : ConvertOlder(files_.oldest, false);
    if (converted)
        needsUpload = count() > 0;
}

bool TNKontakty::WriteBody(TNFile& file) const {
    Write(file, lastContactsSync, 4);
    Write(file, 0, 4);
    // The count leaves out removed contacts, exactly as the loop below does, so ReadCurrent reads
    // back that many records.
    Write(file,
          std::count_if(items_.begin(), items_.end(), [](const auto& c) { return !c->removed; }),
          4);
    for (const auto& contact : items_)
        if (!contact->removed && !contact->WriteRecord(file))
            return false;
    return file.ok();
}

bool TNKontakty::Save() {
    return storefile::Save(recordFile_, files_.current, kMagic, kVersion,
                           [this](TNFile& file) { return WriteBody(file); });
}

TNString TNKontakty::CapacityCaption() {
    return Cz("Nelze přidat další kontakty");
}

TNString TNKontakty::CapacityMessage() {
    TNString text = Cz("Nelze přidat další kontakty do Adresáře!\nMaximální počet kontaktů je ");
    // The limit is appended as the decimal digits of kMaxContacts.
    text.Append(std::to_string(kMaxContacts).c_str());
    text.Append(Cz(".\n\nPokud Vám kapacita nestačí, kontaktujte, prosíme, naši technickou "
                   "podporu."));
    return text;
}

TNString TNKontakty::DamagedFileNotice(const std::filesystem::path& kept) {
    TNString text = Cz("Soubor kontaktů byl poškozen, kontakty se znovu načtou ze serveru. "
                       "Poškozený soubor byl uschován jako ");
    // The path is converted with ToWin1250 before it is appended to the message text.
    text.Append(ToWin1250(kept.string()).c_str());
    return text;
}

TNString TNKontakty::AddFailedMessage() {
    return Cz("Kontakt se nepodařilo přidat!\nNedostatek paměti.\nUkončete některé programy a akci "
              "opakujte.");
}
