#include "net/TNSync.h"

#include "addressbook/TNKontakty.h"
#include "core/TNCommon.h"
#include "core/Win1250.h"
#include "net/TNContext.h"
#include "net/TNLogin.h"
#include "net/TNServiceApi.h"
#include "net/TNWindowPort.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"
#include "storage/TNSetupItem.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);
constexpr int kMaxPolls = 10000;
// A reply cannot make us take more contacts than this in one exchange, nor more anniversaries or
// items of one contact than this.
constexpr int kMaxReplyContacts = 20000;
constexpr int kMaxListElements = 64;
// "<Contact></Contact>" and shorter values hold nothing.
constexpr int kMinElementLength = 8;

// ---- The contact payload.

class Block {
public:
    void Element(std::string_view name, std::string_view value) {
        text_.append("<").append(name).append(">").append(value);
        text_.append("</").append(name).append(">");
    }
    void Number(std::string_view name, long long value) { Element(name, std::to_string(value)); }
    void Open(std::string_view name, int n) {
        text_.append("<").append(name).append(std::to_string(n)).append(">");
    }
    void Close(std::string_view name, int n) {
        text_.append("</").append(name).append(std::to_string(n)).append(">");
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

std::string_view Capped(const TNString& text) {
    return text.view().substr(0, kMaxPayloadText);
}

void AppendItem(Block& block, const TNKontakt& contact, int item, std::int32_t type) {
    block.Open("ContactsItem", item);
    block.Number("ID", contact.itemId[item]);
    block.Number("Type", type);
    block.Element("Name", Capped(contact.itemName[item]));
    block.Element("Value", Capped(contact.itemValue[item]));
    block.Number("Info", contact.itemInfo[item]);
    block.Close("ContactsItem", item);
}

// One contact of the payload: i its number in the payload, j its index in the store.
std::string ContactBlock(const TNKontakt& contact, int i, int j) {
    Block block;
    block.Open("SyncCon", i);
    block.Number("id", j);
    block.Number("ServerID", contact.serverId);
    if (contact.deletePending) {
        block.Number("Delete", contact.serverId);
    } else {
        block.Number("Title", contact.title);
        block.Element("FullName", Capped(contact.fullName));
        block.Element("WhoIsIt", Capped(contact.whoIsIt));
        block.Number("ShowWhoIsIt", contact.showWhoIsIt ? 1 : 0);
        block.Element("Note", contact.note.view());
        block.Number("GroupsCount", contact.groupsCount);
        block.Number("AnniversariesCount", contact.anniversariesCount);
        block.Open("Anniv", 0);
        block.Number("ID", contact.anniversaryId);
        block.Number("Type", 1);
        TNString date;
        contact.birthday.FormatIsoDate(date);
        block.Element("Date", date.view());
        block.Number("Notify", contact.notify ? 1 : 0);
        block.Close("Anniv", 0);
        block.Number("ContactsItemsCount", contact.itemsCount);
        AppendItem(block, contact, TNKontakt::kPhoneItem, TNKontakt::kPhoneType);
        AppendItem(block, contact, TNKontakt::kEmailItem, TNKontakt::kEmailType);
    }
    block.Close("SyncCon", i);
    block.text().append("\n");
    return std::move(block.text());
}

std::size_t EncodedLength(std::string_view text) {
    return TNCommon::UrlEncode(text).size();
}

// A contact as it left in the payload: its index in the store and its block.
struct SentContact {
    int index;
    int number; // in the payload
    std::string block;
};

struct Payload {
    std::string text;
    int count = 0;
    std::size_t encodedLength = 0;
    // Contacts whose deletion the payload reports, marked removed while it travels.
    std::vector<int> deletions;
    std::vector<SentContact> sent;
    // Changed contacts that no request can carry whole (a note too long when encoded).
    std::vector<int> heldBack;
};

// Contacts changed here go in store order until 11 are in the payload or it has reached 8,192
// characters. A contact that would make the request pass `room` encoded characters waits for the
// next exchange, where it comes first and, if need be, alone. A note is never cut: a contact too
// large even alone is held back until its note is shortened, and the others go on without it.
Payload BuildPayload(TNKontakty& contacts, std::size_t room) {
    Payload payload;
    for (int j = 0; j < contacts.count(); ++j) {
        TNKontakt& contact = contacts[j];
        if (contact.removed || !contact.modified)
            continue;
        std::string block = ContactBlock(contact, payload.count, j);
        const std::size_t encoded = EncodedLength(block);
        if (encoded > room) {
            payload.heldBack.push_back(j);
            continue;
        }
        if (payload.encodedLength + encoded > room)
            break;
        payload.text.append(block);
        payload.encodedLength += encoded;
        payload.sent.push_back({j, payload.count, std::move(block)});
        ++payload.count;
        if (contact.deletePending) {
            contact.removed = true;
            payload.deletions.push_back(j);
        }
        if (payload.count >= kMaxPayloadContacts ||
            payload.text.size() >= static_cast<std::size_t>(kPayloadSoftLimit))
            break;
    }
    return payload;
}

// True when the contact was sent in this exchange and the user changed it since.
bool EditedSinceSent(const TNKontakt& contact, int index, const std::vector<SentContact>& sent) {
    for (const SentContact& item : sent)
        if (item.index == index)
            return ContactBlock(contact, item.number, index) != item.block;
    return false;
}

void TellHeldBack(TNContext& context, const std::vector<int>& heldBack) {
    if (heldBack.empty())
        return;
    std::string names;
    {
        auto lock = context.contacts.lock();
        for (const int j : heldBack) {
            if (!context.contacts.IsIndex(j))
                continue;
            names += names.empty() ? "" : ", ";
            names += context.contacts[j].fullName.str();
        }
    }
    context.port.QueueNotice(Cz("Kontakt nelze synchronizovat se serverem, jeho poznámka je "
                                "příliš dlouhá. Zkraťte ji, prosím: ")
                                     .str() +
                                 names,
                             kContactNotSentNotice);
}

// The request without its payload; the payload's room is what the limit leaves beside it.
ApiRequest SyncRequest(const TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                       const TNString& email, const TNString& password,
                       std::int32_t lastContactsSync, int count, std::string_view payload) {
    ApiRequest request("sync");
    request.Number("UserLogged", userLogged)
        .Number("InstID", context.g.instId.load())
        .Number("LastSync", lastSync)
        .Text("Email", email.view())
        .Text("Pass", password.view())
        .Number("LastContactsSync", lastContactsSync)
        .Number("ConSynCount", count)
        .Text("ConSynData", payload)
        .Number("PopupAdLastID", static_cast<std::uint32_t>(context.setup.GetInt("PopupAdLastID")));
    return request;
}

// ---- The reply's contact list.

void AssignIfPresent(const TNString& element, const char* name, TNString& field) {
    if (const auto value = ReplyText(element, name))
        field.Assign(*value);
}

template <typename T> void NumberIfPresent(const TNString& element, const char* name, T& field) {
    if (const auto value = ReplyNumber(element, name))
        field = static_cast<T>(*value);
}

void FlagIfPresent(const TNString& element, const char* name, bool& field) {
    if (const auto value = ReplyNumber(element, name))
        field = *value != 0;
}

// Calls take(n, element) for the n-th element `name` of the list, in order; returns how many.
template <typename Take> int ForEachElement(const TNString& list, const char* name, Take take) {
    int n = 0;
    TNString element;
    while (n < kMaxListElements && TNString::GetTagValue(list, name, nullptr, false, element, n))
        take(n++, element);
    return n;
}

void ApplyAnniversaries(const TNString& annivs, TNKontakt& contact) {
    // The record holds one anniversary, the birthday; further ones are counted only.
    contact.anniversariesCount = ForEachElement(annivs, "Anniv", [&](int n, const TNString& a) {
        if (n != 0)
            return;
        NumberIfPresent(a, "ID", contact.anniversaryId);
        NumberIfPresent(a, "Type", contact.anniversaryType);
        if (const auto date = ReplyText(a, "Date")) {
            contact.birthday = TNTime{};
            contact.birthday.ParseIsoDate(date->data());
        }
        FlagIfPresent(a, "Notify", contact.notify);
    });
}

void ApplyItems(const TNString& items, TNKontakt& contact) {
    contact.itemsCount = ForEachElement(items, "Item", [&](int n, const TNString& item) {
        const auto type = ReplyNumber(item, "Type");
        if (!type) {
            // Without a type an item only names the identifier of the item at its position.
            if (n < 2)
                NumberIfPresent(item, "ID", contact.itemId[n]);
            return;
        }
        if (*type != TNKontakt::kPhoneType && *type != TNKontakt::kEmailType)
            return;
        const int slot =
            *type == TNKontakt::kPhoneType ? TNKontakt::kPhoneItem : TNKontakt::kEmailItem;
        NumberIfPresent(item, "ID", contact.itemId[slot]);
        contact.itemType[slot] = *type;
        AssignIfPresent(item, "Name", contact.itemName[slot]);
        AssignIfPresent(item, "Value", contact.itemValue[slot]);
        NumberIfPresent(item, "Info", contact.itemInfo[slot]);
    });
}

// The local contact an element of the list speaks of, appended when the service brings a new
// one; -1 when the element is to be skipped.
int LocalContact(TNKontakty& contacts, const TNString& element) {
    if (const auto pos = ReplyNumber(element, "Pos"); pos && contacts.IsIndex(*pos))
        return *pos;
    const auto serverId = static_cast<std::uint32_t>(ReplyNumber(element, "ServerID").value_or(0));
    if (serverId == 0)
        return -1;
    const int found = contacts.FindByServerId(serverId);
    if (found >= 0)
        return found;
    const TNString fullName = ReplyText(element, "FullName").value_or(TNString());
    if (fullName.length() == 0 || ReplyNumber(element, "Deleted").value_or(0) != 0)
        return -1;
    return contacts.Add(fullName);
}

void ApplyFields(TNKontakt& contact, const TNString& element, std::int32_t lastSyncTime) {
    contact.serverId = static_cast<std::uint32_t>(ReplyNumber(element, "ServerID").value_or(0));
    contact.syncStamp = lastSyncTime;
    NumberIfPresent(element, "Title", contact.title);
    AssignIfPresent(element, "FullName", contact.fullName);
    AssignIfPresent(element, "WhoIsIt", contact.whoIsIt);
    FlagIfPresent(element, "ShowWhoIsIt", contact.showWhoIsIt);
    AssignIfPresent(element, "Note", contact.note);
    if (const auto annivs = ReplyText(element, "Annivs"))
        ApplyAnniversaries(*annivs, contact);
    if (const auto items = ReplyText(element, "Items"))
        ApplyItems(*items, contact);
}

// An edit the user made while the contact's earlier change was on the way is newer than the
// service's answer: the answer gives only the identifiers, and the edit goes with the next
// exchange.
void ApplyIdentifiers(TNKontakt& contact, const TNString& element, std::int32_t lastSyncTime) {
    TNKontakt answered = contact;
    ApplyFields(answered, element, lastSyncTime);
    contact.serverId = answered.serverId;
    contact.syncStamp = answered.syncStamp;
    contact.anniversaryId = answered.anniversaryId;
    contact.itemId = answered.itemId;
}

void ApplyContact(TNKontakty& contacts, const TNString& element, std::int32_t lastSyncTime,
                  const std::vector<SentContact>& sent) {
    const int index = LocalContact(contacts, element);
    if (index < 0)
        return;
    TNKontakt& contact = contacts[index];
    if (ReplyNumber(element, "Deleted").value_or(0) != 0) {
        contact.deletePending = false;
        contact.removed = true;
    } else if (EditedSinceSent(contact, index, sent)) {
        ApplyIdentifiers(contact, element, lastSyncTime);
        return;
    } else {
        ApplyFields(contact, element, lastSyncTime);
    }
    // A deletion the user made while this exchange was under way still has to reach the service.
    contact.modified = contact.deletePending && !contact.removed;
}

// Applies every "Contact" of the list; returns how many there were. The list is cut at each
// closing tag in one walk, so a long list costs no more than its length.
int ApplyContactList(TNKontakty& contacts, TNString list, std::int32_t lastSyncTime,
                     const std::vector<SentContact>& sent) {
    if (list.length() < kMinElementLength)
        return 0;
    int taken = 0;
    int start = 0;
    TNString element;
    while (taken < kMaxReplyContacts) {
        const int end = list.Find("</Contact>", start, true, false);
        if (!list.found())
            break;
        const TNString piece(list.view().substr(static_cast<std::size_t>(start),
                                                static_cast<std::size_t>(end - start)));
        start = end;
        if (TNString::GetTagValue(piece, "Contact", nullptr, false, element) &&
            element.length() >= kMinElementLength) {
            ApplyContact(contacts, element, lastSyncTime, sent);
            ++taken;
        }
    }
    return taken;
}

// ---- The reply.

struct ReplyOutcome {
    std::int32_t outcome = kSyncRefused;
    int contactsReceived = 0;
    bool contactListApplied = false;
};

void ApplyAccountState(TNContext& context, const TNString& reply) {
    TNGlobalState& g = context.g;
    g.webLoginHash.Set(ReplyText(reply, "web-login-hash").value_or(TNString()));
    if (const auto credit = ReplyNumber(reply, "credit"))
        g.credit = *credit;
    if (const auto price = ReplyNumber(reply, "sms-price"))
        g.messagePrice = *price;
    if (const auto unlimited = ReplyNumber(reply, "unlimited-sms"))
        g.unlimitedMessages = *unlimited;
    if (const auto canSync = ReplyNumber(reply, "can-sync-contacts"))
        g.canSyncContacts = *canSync != 0;
    if (const auto time = ReplyNumber(reply, "last-sync-time")) {
        g.lastSyncTime = *time;
        context.setup.SetInt("LastSynchronisationTime", *time, TNSetupItem::kInt32);
    }
    // Whatever the service says, the client neither loops nor stops synchronising.
    if (const auto interval = ReplyNumber(reply, "sync-interval"))
        g.syncInterval = std::clamp(*interval, kMinSyncIntervalSeconds, kMaxSyncIntervalSeconds);
    if (const auto popupId = ReplyNumber(reply, "popup-ad-id"))
        context.setup.SetInt("PopupAdLastID", *popupId, TNSetupItem::kInt32);
    g.popupTitle.Set(ReplyText(reply, "popup-ad-title", true).value_or(TNString()));
    g.popupText.Set(ReplyText(reply, "popup-ad-text", true).value_or(TNString()));
    g.popupLink.Set(ReplyText(reply, "popup-ad-link", true).value_or(TNString()));
}

ReplyOutcome HandleReply(TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                         const TNString& reply, const std::vector<SentContact>& sent,
                         std::int32_t& resno, TNString& errorText) {
    TNGlobalState& g = context.g;
    if (const auto version = ReplyNumber(reply, "newest-version"))
        AnnounceVersion(context, *version);
    if (const auto instId = ReplyNumber(reply, "inst-id")) {
        const auto id = static_cast<std::uint32_t>(*instId);
        if (g.instId.exchange(id) != id)
            context.dirs.WriteInstallationId(id);
    }
    ReplyOutcome result;
    const std::optional<TNString> resnoText = ReplyText(reply, "resno", true);
    if (!resnoText) {
        // Not the service's reply (an error page of the server or of a proxy, a reply cut
        // short): it says nothing about the account, so it counts as no connection.
        result.outcome = kSyncNoReply;
        return result;
    }
    resno = TNCommon::ParseInt(resnoText->data());
    if (lastSync < 0 || resno != 1) {
        errorText.Assign(ReplyText(reply, "result").value_or(TNString()));
        return result;
    }
    ApplyAccountState(context, reply);
    result.outcome = kSyncAccepted;
    if (userLogged == 1 && g.canSyncContacts) {
        auto lock = context.contacts.lock();
        if (const auto time = ReplyNumber(reply, "last-contacts-sync-time"))
            context.contacts.lastContactsSync = *time;
        const TNString list = ReplyText(reply, "SyncConList").value_or(TNString());
        result.contactsReceived = ApplyContactList(context.contacts, list, g.lastSyncTime, sent);
        result.contactListApplied = true;
    }
    return result;
}

// A deletion is final only once the service has taken the payload; otherwise it goes again with
// the next exchange.
void RestoreDeletions(TNKontakty& contacts, const std::vector<int>& deletions) {
    auto lock = contacts.lock();
    for (const int j : deletions)
        if (contacts.IsIndex(j) && contacts[j].deletePending)
            contacts[j].removed = false;
}

} // namespace

bool WaitWhile(const std::function<bool()>& condition, const std::function<void()>& eachPoll) {
    for (int poll = 0; poll < kMaxPolls && condition(); ++poll) {
        if (eachPoll)
            eachPoll();
        std::this_thread::sleep_for(kPollInterval);
    }
    return !condition();
}

bool WaitWhileSet(const std::atomic<bool>& flag, const std::function<void()>& eachPoll) {
    return WaitWhile([&flag] { return flag.load(); }, eachPoll);
}

bool RaiseIfClear(std::atomic<bool>& mine, const std::atomic<bool>& theirs) {
    mine = true;
    if (!theirs)
        return true;
    mine = false;
    return false;
}

bool RaiseWhenClear(std::atomic<bool>& mine, const std::atomic<bool>& theirs) {
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        if (RaiseIfClear(mine, theirs))
            return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    mine = true;
    return false;
}

bool ExchangeMayRun(const TNGlobalState& g) {
    // Only the worker runs a requested exchange, and only for someone signed in; the login's
    // exchange runs on the window thread, which is then busy with it.
    return g.syncRequested && g.loggedIn == 1;
}

bool Synchronise(TNContext& context, std::int32_t userLogged, std::int32_t lastSync,
                 const TNString& email, const TNString& password, std::int32_t& resno,
                 TNString& errorText) {
    TNGlobalState& g = context.g;
    resno = 0;
    errorText.Clear();
    RaiseWhenClear(g.syncRequested, g.windowBusy);

    Payload payload;
    std::int32_t lastContactsSync = 0;
    {
        auto lock = context.contacts.lock();
        lastContactsSync = context.contacts.lastContactsSync;
        if (userLogged == 1 && g.canSyncContacts) {
            const std::size_t besides = SyncRequest(context, userLogged, lastSync, email, password,
                                                    lastContactsSync, kMaxPayloadContacts, {})
                                            .body()
                                            .size();
            const std::size_t limit = kMaxRequestLength;
            payload = BuildPayload(context.contacts, besides < limit ? limit - besides : 0);
        }
    }
    const ApiRequest request = SyncRequest(context, userLogged, lastSync, email, password,
                                           lastContactsSync, payload.count, payload.text);

    ReplyOutcome result;
    TNString reply;
    if (PostApiRequest(context, request, reply))
        result = HandleReply(context, userLogged, lastSync, reply, payload.sent, resno, errorText);
    else
        result.outcome = kSyncNoReply;
    if (result.outcome == kSyncNoReply)
        g.syncInterval = kRetryIntervalSeconds;
    if (!result.contactListApplied)
        RestoreDeletions(context.contacts, payload.deletions);
    TellHeldBack(context, payload.heldBack);

    PostWindowRequest(context, result.outcome);
    g.lastSyncAttempt = static_cast<std::int32_t>(std::time(nullptr));
    g.syncRequested = result.contactsReceived > 0;
    if (payload.count > 0 || result.contactsReceived > 0) {
        g.contactsChanged = true;
        context.contacts.refreshNeeded = true;
    }
    return result.outcome == kSyncAccepted;
}

void AnnounceVersion(TNContext& context, std::int32_t version) {
    TNGlobalState& g = context.g;
    if (version <= context.service.versionNumber || version == g.newestVersionSeen)
        return;
    g.newestVersionSeen = version;
    // Closing the main window now ends the program, so the update is installed on the way out.
    g.systemShutdown = false;
    g.exitRequested = true;
    const TNUpdateHooks& hooks = context.updates;
    const bool started = context.setup.GetBool("PovolitAutomatickouAktualizaci") &&
                         hooks.startUpdateThread && hooks.startUpdateThread();
    if (!started && !g.newVersionNoticeShown.exchange(true) && hooks.showNewVersionNotice)
        hooks.showNewVersionNotice(version);
}

void PostWindowRequest(TNContext& context, std::int32_t code) {
    WaitWhileSet(context.g.windowBusy);
    context.g.windowRequest = code;
}

bool BackgroundSyncDue(const TNContext& context, std::time_t now, bool dialogOpen) {
    const TNGlobalState& g = context.g;
    if (g.loggedIn != 1 || dialogOpen)
        return false;
    const std::int64_t due = std::int64_t{g.lastSyncAttempt} + g.syncInterval;
    return g.syncRequested || due < now;
}

bool RunBackgroundSync(TNContext& context) {
    const TNString email(context.setup.GetText("SmsUcet_Username"));
    TNString password = context.g.password.Get();
    std::int32_t resno = 0;
    TNString errorText;
    const bool accepted = Synchronise(context, 1, context.setup.GetInt("LastSynchronisationTime"),
                                      email, password, resno, errorText);
    password.Clear();
    return accepted;
}

std::int32_t HandleWindowRequest(TNContext& context, const WindowRequestHooks& hooks) {
    TNGlobalState& g = context.g;
    if (g.windowRequest == 0)
        return 0;
    // The request's effects follow the exchange under way. The window thread does not wait for
    // it: the request stays for a later tick, at most kMaxRequestDeferrals of them.
    const bool clear = RaiseIfClear(g.windowBusy, g.syncRequested) || !ExchangeMayRun(g);
    if (!clear && ++g.requestDeferrals < kMaxRequestDeferrals)
        return 0;
    g.windowBusy = true;
    g.requestDeferrals = 0;
    // Taken and cleared at once: a code the worker posts while this one is handled waits for
    // the next tick instead of being wiped out with it.
    const std::int32_t code = g.windowRequest.exchange(0);
    const auto run = [](const std::function<void()>& hook) {
        if (hook)
            hook();
    };
    switch (code) {
    case kSyncAccepted:
        ShowConnectionState(context, 1);
        run(hooks.refreshViews);
        if (g.contactsChanged.exchange(false))
            run(hooks.rebuildContacts);
        break;
    case kRequestRebuildContacts:
        run(hooks.rebuildContacts);
        break;
    case kRequestClose:
        run(hooks.closeWindow);
        break;
    case kSyncNoReply:
        ShowConnectionState(context, -1);
        break;
    case kSyncRefused:
        ShowConnectionState(context, 1);
        StoreAll(context, false, hooks.storeWindowValues);
        run(hooks.showLoginForm);
        run(hooks.markHiddenStart);
        break;
    default:
        break;
    }
    g.windowBusy = false;
    return code;
}
