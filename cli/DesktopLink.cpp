#include "cli/DesktopLink.h"

#include "addressbook/TNArchiv.h"
#include "app/TNApplication.h"

DesktopLink::DesktopLink() : instance_(Application().LockName()) {}

namespace {

// Read afresh just before the message is added, so that what another program wrote since this
// one read the archive stays.
bool AddToFile(TNArchiv& archive, const instance_requests::SentMessage& m) {
    auto lock = archive.lock();
    archive.Load();
    return archive.AddSent(m.withoutPrefix, m.number, m.text, m.name, m.gateId);
}

} // namespace

DesktopLink::Archived DesktopLink::Archive(TNArchiv& archive,
                                           const instance_requests::SentMessage& message) {
    if (instance_.Hold()) {
        const bool added = AddToFile(archive, message);
        instance_.Release();
        return added ? Archived::Here : Archived::NotSaved;
    }
    const auto answer = instance_.Ask(instance_requests::ArchiveRequest(message));
    if (answer == instance_requests::kArchived)
        return Archived::There;
    // The running program has another account (or none) signed in: it reads the file at the
    // sign-in of this one.
    if (answer == instance_requests::kNotSignedIn)
        return AddToFile(archive, message) ? Archived::Here : Archived::NotSaved;
    return Archived::NotSaved;
}
