#pragma once

#include "app/InstanceRequests.h"
#include "platform/SingleInstance.h"

class TNArchiv;

// The command-line program beside a running desktop program of the same user. The desktop
// program holds the address book and the archive in memory and writes them whole, so:
// - a command that changes the address book runs only while no desktop program does, and keeps
//   one from starting meanwhile (Hold);
// - a sent message is archived by the desktop program when it runs with that account signed in,
//   and written into the archive file here otherwise.
class DesktopLink {
public:
    DesktopLink();

    // Takes the program's single-instance lock for this command; false while the desktop
    // program runs.
    bool Hold() { return instance_.Hold(); }

    enum class Archived {
        Here,     // written into the archive file by this program
        There,    // the running desktop program archived it
        NotSaved, // the running program did not answer, or could not add it
    };
    // Archives a message sent now by this program into the account's archive (`archive`, whose
    // files are the account's).
    Archived Archive(TNArchiv& archive, const instance_requests::SentMessage& message);

private:
    platform::SingleInstance instance_;
};
