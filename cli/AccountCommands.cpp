/*
 * Account commands of the command-line tool. Login reads a password, converts and checks it, and
 * runs the session's exchange with it. It then opens the user session, keeping the auto-login
 * choice stored in the users file. Logout clears the remembered user's saved password and
 * auto-login and saves the file. Whoami prints the remembered email, and credit signs in and
 * reports credit and price as text or JSON.
 */
#include "cli/Commands.h"
#include "cli/Session.h"
#include "core/TNCommon.h"
#include "net/TNLogin.h"
#include "platform/Terminal.h"

#include <fstream>
#include <istream>
#include <optional>
#include <ostream>

namespace cli {
namespace {

// No password is anywhere near this long; a longer first line is not one.
constexpr std::size_t kMaxPasswordBytes = 4096;

std::string WithoutLineEnd(std::string line) {
    // Strips every trailing CR and LF, so a line from a CRLF file such as "abc\r" gives "abc".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::optional<std::string> FirstLine(std::istream& in) {
    std::string line;
    // Only input that ends before any character gives no password; a last line without a newline
    // is still returned, and an empty first line gives an empty password that CheckPassword then
    // judges.
    if (!std::getline(in, line) && line.empty())
        return std::nullopt;
    // An over-long line is rejected whole rather than cut, so login reports that the password
    // could not be read.
    if (line.size() > kMaxPasswordBytes)
        return std::nullopt;
    return WithoutLineEnd(line);
}

// The password: from the file (or standard input for "-"), from the terminal without echo, or
// the first line of standard input when that is no terminal.
std::optional<std::string> ReadPassword(Call& call) {
    const std::string file = call.args.Value("--password-file");
    // "-", or no option while standard input is not a terminal, reads the piped first line instead
    // of prompting.
    if (file == "-" || (file.empty() && !call.terminal.inputIsTerminal))
        return FirstLine(call.terminal.in);
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        return FirstLine(in);
    }
    return platform::ReadSecretFromTerminal("Heslo: ");
}

void PrintCredit(Call& call, const TNGlobalState& g) {
    if (g.unlimitedMessages != 0)
        call.io.out << "Kredit: neomezený počet SMS\n";
    else
        call.io.out << "Kredit: " << CzechMoney(g.credit) << '\n';
}

} // namespace

int Login(Call& call) {
    if (call.args.operands.size() != 1)
        return UsageError(call, "login", "Zadejte jeden e-mail účtu.");
    const std::string email = call.args.operands[0];
    if (TNCommon::CheckEmail(email.c_str(), false) != 1)
        return UsageError(call, "login",
                          "Zadejte e-mail ve tvaru jméno@adresa (například jan.novak@seznam.cz).");
    const auto typed = ReadPassword(call);
    if (!typed) {
        call.io.err << "Heslo se nepodařilo přečíst.\n";
        return kBadInput;
    }
    // Checked, exchanged and passed to the session only after conversion, so all of these see the
    // same converted text.
    const std::string password = Win1250(*typed);
    if (!TNCommon::CheckPassword(password.c_str())) {
        call.io.err << "Heslo není vyplněno správně.\n";
        return kUsage;
    }
    Session& session = call.session;
    if (const int code = session.Exchange(email, password, call.io); code != kDone)
        return code;
    TNContext& c = session.context();
    c.users.Load(c.dirs.UsersFilePath());
    // The desktop program signs in by itself only when its user asked for it there.
    const int known = c.users.FindByKey(email);
    // An email not in the freshly loaded users file (index below zero) gets no auto-login.
    const bool autoLogin = known >= 0 && c.users[known].autoLogin;
    OpenUserSession(c, email, password, autoLogin, password);
    call.io.out << "Přihlášen: " << email << '\n';
    PrintCredit(call, session.state());
    return kDone;
}

int Logout(Call& call) {
    Session& session = call.session;
    const auto account = session.RememberedAccount();
    if (!account) {
        call.io.out << "Nikdo není přihlášen.\n";
        return kDone;
    }
    TNContext& c = session.context();
    TNUser& user = c.users[c.users.currentIndex];
    // Only the saved credentials are cleared; the user's entry stays in the file.
    user.savedPassword.Clear();
    user.autoLogin = false;
    c.users.Save(c.dirs.UsersFilePath());
    call.io.out << "Odhlášen: " << account->email << '\n';
    return kDone;
}

int WhoAmI(Call& call) {
    const auto account = call.session.RememberedAccount();
    if (!account) {
        // Unlike logout, no remembered account here is an error with the usage code.
        call.io.err << "Nikdo není přihlášen.\n";
        return kUsage;
    }
    if (call.json)
        call.io.out << "{\"email\": " << JsonString(account->email) << "}\n";
    else
        call.io.out << account->email << '\n';
    return kDone;
}

int Credit(Call& call) {
    Session& session = call.session;
    if (const int code = session.SignIn(call.io); code != kDone)
        return code;
    const TNGlobalState& g = session.state();
    if (call.json) {
        // JSON uses Money while the text form uses CzechMoney, so the two outputs can format
        // amounts differently.
        call.io.out << "{\"email\": " << JsonString(session.account().email)
                    << ", \"credit\": " << Money(g.credit)
                    << ", \"price\": " << Money(g.messagePrice)
                    << ", \"unlimited\": " << (g.unlimitedMessages != 0 ? "true" : "false")
                    << "}\n";
        return kDone;
    }
    PrintCredit(call, g);
    call.io.out << "Cena SMS: " << CzechMoney(g.messagePrice) << '\n';
    return kDone;
}

} // namespace cli
