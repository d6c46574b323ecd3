/*
 * Keeps the archive of sent messages in memory, stores it in a record file and orders it for
 * display. Each TNZprava reads and writes one record with its fields in a fixed order. TNArchiv
 * reads the body as a header (four skipped bytes, the message count, nextId) followed by the
 * records, and writes the same layout back. A vector of time keys runs beside items_ and counts
 * only while keysKept_ is set. BuildView rebuilds the view only when dirty_ is set or the order
 * changed, and adding, deleting and loading all set dirty_.
 */
#include "addressbook/TNArchiv.h"

#include "addressbook/StoreFile.h"
#include "core/TNFile.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <system_error>

using storefile::Read;
using storefile::Write;

namespace {

// id, date-time, prefix flag, two empty 8-bit texts, gate and an empty 16-bit text.
constexpr std::size_t kMinRecordBytes = 4 + 7 + 2 + 1 + 2 + 1 + 2;

} // namespace

bool TNZprava::ReadRecord(TNFile& file) {
    Read(file, 4, id);
    // Each text read is chained on ok, so one failure skips the texts after it, while the
    // fixed-width reads still run; a short read leaves them 0 and file.ok() false, which the last
    // line catches.
    bool ok = sentAt.ReadDateTime(file, true, false);
    Read(file, 2, withoutPrefix);
    ok = ok && number.ReadFromFile(file, 8, true);
    Read(file, 2, gateId);
    ok = ok && name.ReadFromFile(file, 8, true) && text.ReadFromFile(file, 16, true);
    return ok && file.ok();
}

bool TNZprava::WriteRecord(TNFile& file) const {
    // Fields go out in the same order and widths ReadRecord reads them; changing one side alone
    // shifts every later field in the file.
    Write(file, id, 4);
    sentAt.WriteDateTime(file, true, false);
    Write(file, withoutPrefix, 2);
    number.WriteToFile(file, 8, true);
    Write(file, gateId, 2);
    name.WriteToFile(file, 8, true);
    text.WriteToFile(file, 16, true);
    return file.ok();
}

int TNArchiv::Add(std::int32_t withoutPrefix, const TNString& number, bool stampNow,
                  const TNString& text, const TNString& name, std::int32_t gateId) {
    try {
        // Everything that can throw is inside the try, so on bad_alloc neither nextId nor dirty_
        // changes.
        auto message = std::make_unique<TNZprava>();
        message->id = nextId;
        if (stampNow)
            message->sentAt.SetNow();
        message->withoutPrefix = withoutPrefix;
        message->number.Assign(number);
        message->gateId = gateId;
        message->name.Assign(name);
        message->text.Assign(text);
        if (keysKept_)
            keys_.push_back(message->sentAt.Key());
        items_.push_back(std::move(message));
    } catch (const std::bad_alloc&) {
        // keys_ may already hold the new key while items_ did not take the message, so the keys no
        // longer match and must be taken anew at the next build by time.
        keysKept_ = false;
        return -1;
    }
    ++nextId;
    dirty_ = true;
    // The new message is last in storage order, hence count() - 1; the view is not rebuilt here.
    return count() - 1;
}

bool TNArchiv::AddSent(std::int32_t withoutPrefix, const TNString& number, const TNString& text,
                       const TNString& name, std::int32_t gateId) {
    if (Add(withoutPrefix, number, true, text, name, gateId) < 0)
        return false;
    // Add set dirty_, so this build always runs, in the order last asked for through sortColumn
    // and ascending.
    BuildView(sortColumn, ascending);
    Save();
    return true;
}

bool TNArchiv::DeleteAt(int viewPosition) {
    const int index = ViewAt(viewPosition);
    if (!IsIndex(index))
        return false;
    (*this)[index].marked = true;
    std::erase_if(items_, [](const auto& message) { return message->marked; });
    dirty_ = true;
    // Erasing shifts the storage positions the keys are tied to, so they are taken anew.
    keysKept_ = false;
    BuildView(appliedColumn_, appliedAscending_);
    Save();
    return true;
}

void TNArchiv::DeleteAll() {
    items_.clear();
    keys_.clear();
    // An empty key list matches the empty message list, so the keys count as kept.
    keysKept_ = true;
    view_.clear();
    dirty_ = true;
    Save();
}

namespace {

// The storage positions newest first when the keys are in time order already: the runs of
// equal times from the last to the first, each run in storage order.
void NewestFirstOfOrdered(const std::vector<TNTime::OrderKey>& keys, std::vector<int>& view) {
    // Example: keys 1, 2, 2, 3 form the runs [3], [1, 2] and [0], so the view becomes 3, 1, 2, 0.
    std::size_t runEnd = keys.size();
    std::size_t at = 0;
    while (runEnd > 0) {
        std::size_t runStart = runEnd - 1;
        while (runStart > 0 && keys[runStart - 1] == keys[runEnd - 1])
            --runStart;
        for (std::size_t i = runStart; i < runEnd; ++i)
            view[at++] = static_cast<int>(i);
        runEnd = runStart;
    }
}

} // namespace

bool TNArchiv::BuildView(int column, bool ascendingOrder) {
    // With dirty_ clear, nothing was added, deleted or loaded since the last build, so the view
    // stays as it is.
    if (!dirty_ && column == appliedColumn_ && ascendingOrder == appliedAscending_)
        return false;
    view_.resize(items_.size());
    // Storage order is also the result for any column other than kSortByTime, and for ascending
    // time when the keys are already sorted.
    std::iota(view_.begin(), view_.end(), 0);
    if (column == kSortByTime) {
        // One key per message, compared as numbers; equal times keep storage order.
        TakeKeys();
        // Messages are stored as they were sent, so the order is normally there already.
        if (!std::is_sorted(keys_.begin(), keys_.end())) {
            std::stable_sort(view_.begin(), view_.end(), [this, ascendingOrder](int a, int b) {
                const TNTime::OrderKey& first = keys_[static_cast<std::size_t>(a)];
                const TNTime::OrderKey& second = keys_[static_cast<std::size_t>(b)];
                // stable_sort keeps storage order among equal times in both directions, just as
                // NewestFirstOfOrdered does.
                return ascendingOrder ? first < second : second < first;
            });
        } else if (!ascendingOrder) {
            NewestFirstOfOrdered(keys_, view_);
        }
    }
    appliedColumn_ = column;
    appliedAscending_ = ascendingOrder;
    dirty_ = false;
    return true;
}

void TNArchiv::TakeKeys() {
    // The size check also catches keys that fell out of step while keysKept_ stayed set.
    if (keysKept_ && keys_.size() == items_.size())
        return;
    keys_.clear();
    keys_.reserve(items_.size());
    for (const auto& message : items_)
        keys_.push_back(message->sentAt.Key());
    keysKept_ = true;
}

int TNArchiv::ViewAt(int row) const {
    return row >= 0 && row < viewCount() ? view_[static_cast<std::size_t>(row)] : -1;
}

bool TNArchiv::ReadBody(TNFile& file) {
    items_.clear();
    keys_.clear();
    keysKept_ = true;
    view_.clear();
    dirty_ = true;
    std::uint32_t messages = 0;
    // Skips the four bytes that WriteBody writes as zero.
    file.Skip(4);
    Read(file, 4, messages);
    Read(file, 4, nextId);
    // The key is taken while the message just read is at hand; a message cut short is dropped
    // without its key.
    keys_.reserve(storefile::ReservableCount(messages, file, kMinRecordBytes));
    // A failed header read ends before any record is read; a message and its key are added only
    // together, so keys_ stays in step even when the file is cut short.
    return file.ok() &&
           storefile::ReadRecords(file, messages, kMinRecordBytes, items_, [&](TNZprava& message) {
               if (!message.ReadRecord(file))
                   return false;
               keys_.push_back(message.sentAt.Key());
               return true;
           });
}

void TNArchiv::Load() {
    if (!storefile::IsUsable(files_.current))
        return;
    const RecordFile::Outcome outcome = recordFile_.Read(
        files_.current, kMagic, {kVersion}, [this](TNFile& file, int) { return ReadBody(file); });
    std::error_code error;
    // Only a current file that is really absent leads to the older archive; one that exists but
    // read as Missing is left in place.
    if (outcome != RecordFile::Outcome::Missing || std::filesystem::exists(files_.current, error) ||
        !storefile::IsUsable(files_.older))
        return;
    bool known = false;
    RecordFile reader; // the older file is never written
    // known turns true only when the body callback runs, and only then is the result saved into
    // the current file.
    reader.Read(files_.older, kMagic, {kVersion}, [&](TNFile& file, int) {
        known = true;
        return ReadBody(file);
    });
    if (known)
        Save();
}

bool TNArchiv::WriteBody(TNFile& file) const {
    // Zero fills the four bytes that ReadBody skips.
    Write(file, 0, 4);
    Write(file, items_.size(), 4);
    Write(file, nextId, 4);
    for (const auto& message : items_)
        if (!message->WriteRecord(file))
            return false;
    return file.ok();
}

bool TNArchiv::Save() {
    return storefile::Save(recordFile_, files_.current, kMagic, kVersion,
                           [this](TNFile& file) { return WriteBody(file); });
}
