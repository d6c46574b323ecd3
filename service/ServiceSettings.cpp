/*
 * Keeps service-wide values as name/value rows in a settings table. Typed getters fall back to
 * defaults when a row is missing or does not read as a number. The notice is stored as four rows,
 * and its id row alone decides whether a notice is current. The public setters write text forms of
 * the values through one upsert.
 */
#include "service/ServiceSettings.h"

#include "service/Form.h"

namespace kalvera {

namespace {

constexpr const char* kNewestVersion = "newest-version";
constexpr const char* kSyncInterval = "sync-interval";
constexpr const char* kNoticeId = "notice-id";
constexpr const char* kNoticeTitle = "notice-title";
constexpr const char* kNoticeText = "notice-text";
constexpr const char* kNoticeLink = "notice-link";

} // namespace

// Values are returned as stored bytes; nullopt means no row has this name.
std::optional<std::string> ServiceSettings::Get(const char* name) {
    auto lock = db_.Lock();
    Statement select(db_, "SELECT value FROM settings WHERE name = ?1");
    select.BindText(1, name);
    if (!select.Next()) {
        return std::nullopt;
    }
    return select.Bytes(0);
}

std::int64_t ServiceSettings::GetNumber(const char* name, std::int64_t fallback) {
    const auto text = Get(name);
    // The fallback covers both a missing row and text that ParseNumber rejects.
    const auto value = text ? ParseNumber(*text) : std::nullopt;
    return value.value_or(fallback);
}

bool ServiceSettings::Set(const char* name, std::string_view value) {
    auto lock = db_.Lock();
    Statement upsert(db_, "INSERT INTO settings(name, value) VALUES(?1, ?2) "
                          "ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    // ON CONFLICT(name) relies on a unique constraint on name, so repeated calls overwrite one
    // row.
    return upsert.BindText(1, name).BindBytes(2, value).Run();
}

std::int64_t ServiceSettings::NewestVersion() {
    return GetNumber(kNewestVersion, kDefaultNewestVersion);
}

bool ServiceSettings::SetNewestVersion(std::int64_t version) {
    return Set(kNewestVersion, std::to_string(version));
}

std::int64_t ServiceSettings::SyncInterval() {
    return GetNumber(kSyncInterval, kDefaultSyncInterval);
}

bool ServiceSettings::SetSyncInterval(std::int64_t seconds) {
    return Set(kSyncInterval, std::to_string(seconds));
}

std::optional<Notice> ServiceSettings::CurrentNotice() {
    // An id of zero or below means no notice. ClearNotice writes "0", so the old title, text and
    // link stay stored but unused.
    const std::int64_t id = GetNumber(kNoticeId, 0);
    if (id <= 0) {
        return std::nullopt;
    }
    return Notice{id, Get(kNoticeTitle).value_or(""), Get(kNoticeText).value_or(""),
                  Get(kNoticeLink).value_or("")};
}

bool ServiceSettings::SetNotice(const Notice& notice) {
    auto lock = db_.Lock();
    Transaction transaction(db_);
    // The id is written last in the chain. A failing Set stops the chain before Commit, and
    // SetNotice returns false.
    return transaction.ok() && Set(kNoticeTitle, notice.title) && Set(kNoticeText, notice.text) &&
           Set(kNoticeLink, notice.link) && Set(kNoticeId, std::to_string(notice.id)) &&
           transaction.Commit();
}

bool ServiceSettings::ClearNotice() {
    return Set(kNoticeId, "0");
}

} // namespace kalvera
