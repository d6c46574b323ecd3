/*
 * Handles the client's sync request, which is also its sign-in. HandleSync checks the field
 * lengths, logs in, resolves the installation, trades contacts when allowed and issues a web
 * sign-on hash. It then writes the account state as a sequence of elements. Refusal carries a
 * negative result number for a bad request or account. Failure answers any step that could not be
 * stored, so that the client retries.
 */
#include "service/SyncHandler.h"

#include "service/ApiHandlers.h"
#include "service/Form.h"
#include "service/Replies.h"
#include "service/Service.h"
#include "service/SyncPayload.h"

#include <algorithm>
#include <ctime>

namespace kalvera {

namespace {

// Every refusal also carries the newest version, so a refused client still receives it.
HttpReply Refusal(Service& service, int resno, const char* utf8Text, const char* note) {
    HttpReply reply;
    AppendElement(reply.body, "resno", resno);
    AppendResult(reply.body, utf8Text);
    AppendElement(reply.body, "newest-version", service.settings.NewestVersion());
    reply.logNote = note;
    return reply;
}

// When the service could not store what the exchange needs (a full disk): never an acceptance
// without an installation number or a sign-on hash, and no result number either, so the client
// takes it as a passing failure and tries again instead of signing its user out.
HttpReply Failure(const char* note) {
    HttpReply failed;
    failed.status = 503;
    AppendResult(failed.body, "Synchronizace se nezdařila, zkuste to prosím později.");
    failed.logNote = note;
    return failed;
}

// A missing or unparsable field gives the fallback; for example, an absent InstID gives 0.
std::int64_t NumberField(const Form& fields, const char* name, std::int64_t fallback) {
    return ParseNumber(fields.Get(name)).value_or(fallback);
}

void AppendNotice(Service& service, std::string& out, std::int64_t lastSeenId) {
    const auto notice = service.settings.CurrentNotice();
    // Without a notice the elements still come, empty, so that no contact text further down
    // can pass for them; the client keeps the last notice identifier it saw.
    AppendElement(out, "popup-ad-id", notice ? notice->id : lastSeenId);
    AppendElement(out, "popup-ad-title", notice ? EscapeEntities(notice->title) : "");
    AppendElement(out, "popup-ad-text", notice ? EscapeEntities(notice->text) : "");
    AppendElement(out, "popup-ad-link", notice ? EscapeEntities(notice->link) : "");
}

} // namespace

HttpReply HandleSync(Service& service, const Form& fields) {
    const std::string email = fields.Get("Email");
    const std::string password = fields.Get("Pass");
    const std::string payload = fields.Get("ConSynData");
    if (email.empty() || email.size() > kMaxEmailLength || password.size() > kMaxPasswordLength) {
        return Refusal(service, kRefusedBadRequest, "Neplatný požadavek: chybí e-mail nebo heslo.",
                       "bad request");
    }
    Account account;
    // A login that failed for any other reason is answered as a wrong password, the same as a real
    // wrong password.
    switch (service.accounts.Login(email, password, account)) {
    case LoginResult::Accepted:
        break;
    case LoginResult::UnknownEmail:
        return Refusal(service, kRefusedUnknownEmail,
                       "Uživatelský účet s tímto e-mailem neexistuje.", "unknown e-mail");
    case LoginResult::Locked:
        return Refusal(service, kRefusedLocked, kLockedText, "locked");
    case LoginResult::WrongPassword:
    case LoginResult::Failed:
        return Refusal(service, kRefusedWrongPassword, "Nesprávné heslo k uživatelskému účtu.",
                       "wrong password");
    }
    // InstID is read as the client writes it (unsigned decimal); anything else counts as none.
    const std::uint32_t installation =
        ResolveInstallation(service.db, NumberField(fields, "InstID", 0));
    // Zero means no installation could be stored. The exchange stops here, before any contacts or
    // sign-on hash are written.
    if (installation == 0) {
        return Failure("installation not stored");
    }
    const std::int64_t lastContactsSync = NumberField(fields, "LastContactsSync", 0);
    // Contacts are traded only when the client sends UserLogged as exactly 1 and the account may
    // sync contacts. Otherwise exchange keeps the client's own time and no contacts, and the reply
    // echoes them.
    const bool tradeContacts = NumberField(fields, "UserLogged", 0) == 1 && account.canSyncContacts;
    ContactStore::Exchange exchange{{}, lastContactsSync};
    if (tradeContacts) {
        // The declared count is clamped to 0..100, so a negative count reads nothing and 500 reads
        // at most 100 blocks. The payload itself may hold fewer.
        const std::size_t count = static_cast<std::size_t>(std::clamp<std::int64_t>(
            NumberField(fields, "ConSynCount", 0), 0, kMaxPayloadContacts));
        const auto changes = ParseContactPayload(payload, count);
        if (!service.contacts.Synchronise(account.id, installation, lastContactsSync, changes,
                                          exchange)) {
            return Failure("contacts failed");
        }
    }
    // The hash is issued only after contacts have been stored. It needs the installation number,
    // because each installation holds one hash.
    const std::string webLoginHash = service.signOn.Issue(account.id, installation);
    if (webLoginHash.empty()) {
        return Failure("sign-on hash not stored");
    }
    HttpReply reply;
    std::string& out = reply.body;
    // A resno of 1 and a result of OK mark acceptance, unlike the negative refusal numbers.
    AppendElement(out, "resno", 1);
    AppendElement(out, "result", "OK");
    AppendElement(out, "newest-version", service.settings.NewestVersion());
    AppendElement(out, "inst-id", installation);
    AppendElement(out, "web-login-hash", webLoginHash);
    AppendElement(out, "credit", account.credit);
    AppendElement(out, "sms-price", account.price);
    AppendElement(out, "unlimited-sms", account.unlimited ? 1 : 0);
    AppendElement(out, "can-sync-contacts", account.canSyncContacts ? 1 : 0);
    // The server's current time in seconds, as std::time gives it.
    AppendElement(out, "last-sync-time", static_cast<std::int64_t>(std::time(nullptr)));
    AppendElement(out, "sync-interval", service.settings.SyncInterval());
    AppendNotice(service, out, NumberField(fields, "PopupAdLastID", 0));
    // After a trade this is the time that Synchronise set; without a trade it is the client's own
    // LastContactsSync sent back.
    AppendElement(out, "last-contacts-sync-time", exchange.lastContactsSync);
    std::string list;
    for (const auto& contact : exchange.contacts) {
        AppendReplyContact(list, contact);
    }
    // Each contact is a complete "<Contact>" element, and all of them go together as the one value
    // of SyncConList.
    AppendElement(out, "SyncConList", list);
    reply.logNote = "accepted, " + std::to_string(exchange.contacts.size()) + " contacts back";
    return reply;
}

} // namespace kalvera
