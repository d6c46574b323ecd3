/*
 * Binds the application's objects to one command run that has no window. RequireAccount reads the
 * remembered account into account_. SignIn then checks that account with the service and enters
 * the user session, while OpenLocal only loads the user's local stores. One of the two must run
 * before anything reads account_.
 */
#include "cli/Session.h"

#include "app/TNApplication.h"
#include "net/TNLogin.h"
#include "net/TNSync.h"

#include <ostream>

Session::Session(const TNFolderRoots& roots)
    // No screen: the settings' window keys are never written from here.
    : objects_(Application(), state_, port_, 0, 0, roots) {}

std::optional<Session::Account> Session::RememberedAccount() {
    TNUsers& users = objects_.users;
    users.Load(objects_.dirs.UsersFilePath());
    // A current index out of range and an account without a saved password both count as nobody
    // signed in.
    if (users.currentIndex < 0 || users.currentIndex >= users.count())
        return std::nullopt;
    const TNUser& user = users[users.currentIndex];
    if (user.savedPassword.length() == 0)
        return std::nullopt;
    return Account{user.displayName.str(), user.userKey.str(), user.savedPassword.str()};
}

int Session::Exchange(const std::string& email, const std::string& password, cli::Streams& io) {
    std::int32_t resno = 0;
    TNString errorText;
    if (Synchronise(context(), 0, 0, TNString(email), TNString(password), resno, errorText))
        return cli::kDone;
    // A non-zero result number means the service answered and refused; zero means no answer came.
    if (resno != 0) {
        io.err << "Chyba přihlašování: " << cli::Utf8(errorText.view()) << '\n';
        return cli::kRefused;
    }
    io.err << "Server služby neodpovídá. Zkontrolujte připojení k internetu a zkuste to znovu.\n";
    return cli::kNoConnection;
}

int Session::RequireAccount(cli::Streams& io) {
    const auto account = RememberedAccount();
    if (!account) {
        io.err << "Nikdo není přihlášen. Přihlaste se příkazem: dorin-cli login E-MAIL\n";
        return cli::kUsage;
    }
    account_ = *account;
    return cli::kDone;
}

int Session::SignIn(cli::Streams& io) {
    if (const int code = RequireAccount(io); code != cli::kDone)
        return code;
    if (const int code = Exchange(account_.email, account_.password, io); code != cli::kDone)
        return code;
    EnterUserSession(context(), account_.userKey, account_.email, account_.password);
    context().g.loggedIn = 1; // for the rest of this command's run
    return cli::kDone;
}

int Session::OpenLocal(cli::Streams& io) {
    if (const int code = RequireAccount(io); code != cli::kDone)
        return code;
    LoadUserStores(context(), account_.userKey);
    return cli::kDone;
}
