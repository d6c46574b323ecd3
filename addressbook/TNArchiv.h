#pragma once

#include "core/TNString.h"
#include "core/TNTime.h"
#include "storage/SafeFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

class TNDirs;
class TNFile;

// One sent message of the archive.
class TNZprava {
public:
    bool marked = false; // marked for deletion, never stored
    std::int32_t id = -1;
    TNTime sentAt; // local time of sending, to the second
    // 0 when the number was sent with the home prefix "+420" put before it.
    std::int32_t withoutPrefix = 0;
    TNString number;
    std::int32_t gateId = 0;
    TNString name; // the recipient's name from the address book, or empty
    TNString text;

    // False when the file ended inside the record.
    bool ReadRecord(TNFile& file);
    bool WriteRecord(TNFile& file) const;
};

// The messages the user has sent, in storage order, and their display order (the view).
//
// The worker adds a message after a send while the window thread may show or delete them. The
// operations do not lock by themselves: whoever works on the archive while the other thread may,
// holds lock() around that work.
class TNArchiv {
public:
    static constexpr const char* kMagic = "KalveraSMSArchive";
    static constexpr int kVersion = 1;
    static constexpr int kSortByTime = 1;

    struct Files {
        std::filesystem::path current; // the user's archive file
        std::filesystem::path older;   // the first program's archive, read and left in place
    };

    std::int32_t nextId = 0;
    std::int32_t sortColumn = kSortByTime;
    bool ascending = false; // newest first
    std::int32_t dialogSelection = -1;
    std::int32_t detailIndex = -1;

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

    // Where the files are; set again after every change of the user's folders (sign-in, switch
    // of the storage mode).
    void SetFiles(const Files& files) { files_ = files; }
    void SetFiles(const TNDirs& dirs);
    const Files& files() const { return files_; }

    int count() const { return static_cast<int>(items_.size()); }
    // A message to change: its time may change, so the view's next build takes every time anew.
    TNZprava& operator[](int i) {
        keysKept_ = false;
        return *items_[static_cast<std::size_t>(i)];
    }
    const TNZprava& operator[](int i) const { return *items_[static_cast<std::size_t>(i)]; }
    bool IsIndex(int i) const { return i >= 0 && i < count(); }

    // Appends a message numbered nextId; with stampNow it is dated now. Its index, or -1 when
    // memory is short.
    int Add(std::int32_t withoutPrefix, const TNString& number, bool stampNow, const TNString& text,
            const TNString& name, std::int32_t gateId);
    // A message just sent: added dated now, the view rebuilt in its order and the file written.
    // False when it could not be added.
    bool AddSent(std::int32_t withoutPrefix, const TNString& number, const TNString& text,
                 const TNString& name, std::int32_t gateId);
    // Removes the message shown at that view position, rebuilds the view and saves. False for a
    // position outside the view.
    bool DeleteAt(int viewPosition);
    // Removes every message (nextId goes on counting), empties the view and saves.
    void DeleteAll();

    // Orders the view: column 1 by the time of sending (equal times keep storage order), any other
    // column in storage order. Does nothing and returns false when nothing changed since the last
    // build with the same order.
    bool BuildView(int column, bool ascending);
    const std::vector<int>& view() const { return view_; }
    int viewCount() const { return static_cast<int>(view_.size()); }
    // The message index shown in that row, or -1.
    int ViewAt(int row) const;
    bool dirty() const { return dirty_; }
    int appliedColumn() const { return appliedColumn_; }
    bool appliedAscending() const { return appliedAscending_; }

    // Reads the archive file; without one, the older archive is read and saved into it.
    void Load();
    // True when the file was written.
    bool Save();

private:
    bool ReadBody(TNFile& file);
    // Makes keys_ hold every message's key.
    void TakeKeys();
    bool WriteBody(TNFile& file) const;

    std::mutex mutex_;
    Files files_;
    RecordFile recordFile_;
    std::vector<std::unique_ptr<TNZprava>> items_;
    // Each message's time as an order key, in storage order, while keysKept_: taken as messages
    // are read or added, so that building the view reads one small array instead of visiting
    // every message. Any access that may change a message drops them.
    std::vector<TNTime::OrderKey> keys_;
    bool keysKept_ = true;
    std::vector<int> view_;
    std::int32_t appliedColumn_ = -1;
    bool appliedAscending_ = false;
    bool dirty_ = true;
};
