// Where the stores find their files among the data folders. Kept apart so that the stores
// themselves work on any paths they are given.
#include "addressbook/TNArchiv.h"
#include "addressbook/TNKontakty.h"
#include "storage/TNDirs.h"

void TNKontakty::SetFiles(const TNDirs& dirs) {
    SetFiles(Files{dirs.contactsFile(), dirs.legacyContactsFile(), dirs.oldestContactsFile()});
}

void TNArchiv::SetFiles(const TNDirs& dirs) {
    SetFiles(Files{dirs.archiveFile(), dirs.oldArchiveFile()});
}
