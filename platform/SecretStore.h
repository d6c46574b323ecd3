#pragma once

#include <functional>
#include <string>
#include <string_view>

// Remembered passwords: kept in the desktop's keyring (the Secret Service, KWallet) where one
// answers, else in the protected form of ProtectedData.h. The value a file stores says where the
// secret is: the keyring form is a marker and the entry's name, never the secret.
//
// The keyring is asked on a thread of its own and waited for a bounded time, so a keyring that
// hangs never holds the caller (the window) longer than that; one that did not answer in time is
// not asked again during this run.
namespace platform {

enum class SecretRead {
    Read,       // plain holds the secret (empty when none was stored)
    Unreadable, // the value cannot be opened (another key, damaged, the keyring has no entry)
    KeyringAway // the keyring that holds the secret did not answer: keep the stored value
};

// Whether secrets may go to the keyring; false keeps them in the file form (a data folder that
// travels with a portable disk must carry its secrets). True unless set.
void SetKeyringAllowed(bool allowed);

// True when the stored value is the keyring form.
bool IsKeyringForm(std::string_view stored);

// The value to store for a secret. name identifies the keyring entry (unique per file and item).
// The keyring form when the keyring is allowed and took the secret, else the protected form. An
// empty secret stores as empty and removes an entry of that name this run knows of. False, with
// stored emptied, when neither form could be made.
bool StoreSecret(std::string_view name, std::string_view plain, std::string& stored);

// The secret a stored value holds: the keyring form asked of the keyring, the protected form
// opened, a plain value of earlier versions as it is.
SecretRead ReadSecret(std::string_view stored, std::string& plain);

// Called once per run, from the thread that found it, when a keyring that is there refused a
// secret or did not answer in time, so that a secret stayed in (or went to) the file form. An
// empty function removes the listener.
void SetKeyringFallbackListener(std::function<void()> listener);

} // namespace platform
