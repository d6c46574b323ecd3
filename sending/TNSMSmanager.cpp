#include "sending/TNSMSmanager.h"

#include "addressbook/TNImport.h"
#include "core/TNCommon.h"
#include "core/TNFile.h"
#include "core/Win1250.h"
#include "net/ProxySettings.h"
#include "net/TNContext.h"
#include "net/TNDownload.h"
#include "net/TNGlobalState.h"
#include "sending/BulkJournal.h"
#include "sending/GrowingFile.h"
#include "sending/TNOdesilanaZprava.h"
#include "storage/SafeFile.h"
#include "storage/TNDirs.h"
#include "storage/TNSetup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The text after "ERROR|" that the code is read from.
constexpr std::size_t kMaxErrorText = 255;

// The numbers of a run that were not sent, one per line. The file is created empty when the run
// begins (crash-safe); the numbers are then added at its end as they fail.
class UnsentNumbers {
public:
    // Starts the file empty: every run begins with a new list.
    explicit UnsentNumbers(std::filesystem::path path) : path_(std::move(path)) { Write(); }

    void Add(const TNString& number) {
        lines_.Append(number);
        lines_.Append("\r\n");
    }
    const std::filesystem::path& path() const { return path_; }
    // Puts the numbers added since the last call into the file.
    void Write() {
        const auto length = static_cast<std::size_t>(lines_.length());
        file_.Update(path_, lines_.view(), length - written_);
        written_ = length;
    }

private:
    std::filesystem::path path_;
    TNString lines_;
    GrowingFile file_;
    std::size_t written_ = 0;
};

// A list of numbers written whole and crash-safe, one per line ended by CR LF.
bool WriteNumbers(const std::filesystem::path& path, const std::vector<TNString>& numbers) {
    TNString lines;
    for (const TNString& number : numbers) {
        lines.Append(number);
        lines.Append("\r\n");
    }
    return !path.empty() && WriteFileSafely(path, [&lines](TNFile& file) {
        return file.WriteBytes(lines.data(), static_cast<std::size_t>(lines.length()));
    });
}

// The uncertain numbers of a run go to their file; the counts name it once it is written. Like
// the unsent-number file it speaks of the last run only: a run without uncertain numbers removes
// the list of an earlier one.
void FileUncertain(TNBulkCounts& counts, const std::vector<TNString>& uncertain) {
    counts.uncertain = static_cast<int>(uncertain.size());
    const std::filesystem::path path = TNSMSmanager::UncertainFilePath(counts.unsentFile);
    if (path.empty())
        return;
    std::error_code error;
    if (uncertain.empty())
        std::filesystem::remove(path, error);
    else if (WriteNumbers(path, uncertain))
        counts.uncertainFile = path;
}

// One send run: a single recipient, or every imported number in turn.
class SendRunner {
public:
    SendRunner(const TNContext& ctx, TNOdesilanaZprava& zprava, TNSMSmanager::Tier tier)
        : ctx_(ctx), zprava_(zprava), tier_(tier), download_(ProxySourceFrom(ctx.setup)),
          unsent_(TNSMSmanager::UnsentFilePath(ctx.dirs)) {
        // The numbers of a run go one after another to the same server.
        download_.KeepConnection();
    }

    std::int32_t Run() {
        const std::int32_t result = ctx_.import.count() > 0 ? RunBulk() : RunSingle();
        if (result != SendResult::kSent && result != SendResult::kCancelled &&
            result != SendResult::kPartlySent)
            Say("Zpráva NEBYLA odeslána!");
        return result;
    }

private:
    std::int32_t RunSingle() {
        const std::optional<std::int32_t> result = SendOne(TNString(), zprava_.number);
        if (!result) {
            Say("Odesílání SMS bylo ukončeno uživatelem.");
            return SendResult::kCancelled;
        }
        return *result;
    }

    std::int32_t RunBulk() {
        // The window's import command is the only writer of the list, and it does not run
        // while a message is being sent. Cleaned as a typed recipient is: "+420 777 123 456"
        // goes as 777123456.
        const int total = ctx_.import.count();
        std::vector<TNString> numbers;
        for (int i = 0; i < total; ++i)
            numbers.push_back(TNOdesilanaZprava::CleanNumber(ctx_.import[i].view()));
        const std::vector<BulkJournal::Mark> marks = OpenJournal(numbers);
        TNBulkCounts& counts = zprava_.bulk;
        counts = {};
        counts.total = total;
        counts.unsentFile = unsent_.path();
        counts.sent = Count(marks, BulkJournal::Mark::Sent);
        TakeOverEarlierOutcomes(numbers, marks);
        std::int32_t lastFailure = SendResult::kNotSent;
        for (int i = 0; i < total; ++i) {
            // A resumed run sends only the numbers that were never tried.
            if (marks[static_cast<std::size_t>(i)] != BulkJournal::Mark::Untried)
                continue;
            if (ProgramEnding())
                return LeaveForTheNextStart();
            zprava_.number = numbers[static_cast<std::size_t>(i)];
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "[%d/%d]", i + 1, total);
            exchanged_.reset();
            const std::optional<std::int32_t> result = SendOne(TNString(prefix), zprava_.number, i);
            if (ProgramEnding() && zprava_.IsPending()) {
                if (exchanged_ == SendResult::kSent)
                    ++counts.sent;
                return LeaveForTheNextStart();
            }
            if (!result) {
                if (exchanged_ == SendResult::kSent)
                    ++counts.sent;
                CancelBulk(numbers, marks, static_cast<std::size_t>(i) + 1);
                journal_.Finish();
                return SendResult::kCancelled;
            }
            if (*result == SendResult::kSent) {
                ++counts.sent;
            } else {
                lastFailure = *result;
                ++counts.unsent;
                unsent_.Add(zprava_.number);
                unsent_.Write();
            }
        }
        journal_.Finish();
        return BulkResult(counts, lastFailure);
    }

    // The program ends while the run goes on: at its close, or when the watchdog restarts it.
    // Its transfers are cut off, so what follows would fail without having been tried.
    bool ProgramEnding() const { return ctx_.g.workerStop.load(); }

    // The journal is left without its end, so that the next start or sign-in offers the numbers
    // never tried; nothing goes into the unsent-number file yet.
    std::int32_t LeaveForTheNextStart() {
        Say("Program se ukončuje: hromadné odeslání bude nabídnuto k dokončení při příštím "
            "spuštění.");
        return SendResult::kCancelled;
    }

    static int Count(const std::vector<BulkJournal::Mark>& marks, BulkJournal::Mark mark) {
        return static_cast<int>(std::count(marks.begin(), marks.end(), mark));
    }

    // Goes on with the journal of this very run when a crash cut it short, else starts a new
    // one. The marks of the numbers: all untried for a new run.
    std::vector<BulkJournal::Mark> OpenJournal(const std::vector<TNString>& numbers) {
        const std::filesystem::path path = BulkJournal::PathBeside(unsent_.path());
        const std::string user = ctx_.dirs.userKey();
        const std::optional<BulkJournal::Run> earlier = BulkJournal::Read(path);
        if (earlier && !earlier->finished && earlier->SameRun(user, zprava_.gateId, numbers) &&
            journal_.Continue(path))
            return earlier->marks;
        BulkJournal::Run run;
        run.user = user;
        run.gateId = zprava_.gateId;
        run.text = zprava_.text;
        run.numbers = numbers;
        run.marks.assign(numbers.size(), BulkJournal::Mark::Untried);
        journal_.Begin(path, run);
        return run.marks;
    }

    // A resumed run: the numbers that failed before go into the file again, and the uncertain
    // ones are named for the user to decide, never sent again by the program.
    void TakeOverEarlierOutcomes(const std::vector<TNString>& numbers,
                                 const std::vector<BulkJournal::Mark>& marks) {
        std::vector<TNString> uncertain;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (marks[i] == BulkJournal::Mark::Failed) {
                unsent_.Add(numbers[i]);
                ++zprava_.bulk.unsent;
            } else if (marks[i] == BulkJournal::Mark::Uncertain) {
                uncertain.push_back(numbers[i]);
                TNString line(Cz("Nejisté, neodesílá se znovu (zpráva mohla odejít): "));
                line.Append(numbers[i]);
                zprava_.AddProgressLine(ctx_, line);
            }
        }
        unsent_.Write();
        FileUncertain(zprava_.bulk, uncertain);
    }

    // Only a run in which every number went is a sent message; one in which none went failed.
    std::int32_t BulkResult(const TNBulkCounts& counts, std::int32_t lastFailure) {
        if (counts.unsent == 0 && counts.uncertain == 0)
            return SendResult::kSent;
        zprava_.AddProgressLine(ctx_, TNSMSmanager::BulkSummary(counts));
        return counts.sent == 0 ? lastFailure : SendResult::kPartlySent;
    }

    // Numbers after the current one that were never tried go into the file; the current one
    // is left out.
    void CancelBulk(const std::vector<TNString>& numbers,
                    const std::vector<BulkJournal::Mark>& marks, std::size_t next) {
        Say("Odesílání SMS bylo ukončeno uživatelem.");
        Say("Zapisuji chybový log...");
        for (std::size_t i = next; i < numbers.size(); ++i) {
            if (marks[i] != BulkJournal::Mark::Untried)
                continue;
            unsent_.Add(numbers[i]);
            ++zprava_.bulk.unsent;
        }
        unsent_.Write();
        if (unsent_.path().parent_path() == ctx_.dirs.desktopFolder())
            Say("Chybový log dokončen a uložen na Ploše.");
        else
            zprava_.AddProgressLine(ctx_, Cz("Chybový log dokončen a uložen v souboru " +
                                             unsent_.path().string() + "."));
    }

    // The result for one recipient, or nothing when the user cancelled.
    // The index of a bulk run's number goes into the journal; -1 for a single recipient.
    std::optional<std::int32_t> SendOne(const TNString& prefix, const TNString& number,
                                        int index = -1) {
        TNString plainText(zprava_.text.view());
        plainText.StripDiacritics();
        if (!zprava_.IsPending())
            return std::nullopt;
        const std::string url = TNSMSmanager::SendUrl(ctx_, tier_, number.view(), plainText);
        if (!zprava_.IsPending())
            return std::nullopt;
        TNString line(prefix.view());
        line.Append(Cz("Odesílám SMS na číslo "));
        line.Append(number);
        line.Append("...");
        zprava_.AddProgressLine(ctx_, line);
        if (index >= 0)
            journal_.Trying(index);
        const std::int32_t result = Exchange(url);
        exchanged_ = result;
        // A failure while the program ends may be the cut-off of a request that had left: the
        // number stays "trying", uncertain, and is never sent again by itself.
        if (index >= 0 && result == SendResult::kSent)
            journal_.Sent(index);
        else if (index >= 0 && !ProgramEnding())
            journal_.Failed(index);
        if (!zprava_.IsPending())
            return std::nullopt;
        return result;
    }

    std::int32_t Exchange(const std::string& url) {
        if (!download_.Request("GET", url)) {
            Say("Neodesláno! Chyba spojení ze serverem.");
            return SendResult::kNotSent;
        }
        const TNString& document = download_.document();
        if (document.view().find("OK|") != std::string_view::npos) {
            Say("Zpráva byla úspěšně odeslána.");
            return SendResult::kSent;
        }
        std::int32_t result = SendResult::kNotSent;
        if (const std::optional<std::int32_t> code = TNSMSmanager::ErrorCode(document.view())) {
            char line[96];
            std::snprintf(line, sizeof line, "Neodesláno! Došlo k chybě číslo %d.", *code);
            Say(line);
            zprava_.AddProgressLine(ctx_, TNSMSmanager::ErrorText(*code, ctx_.service));
            result = AsResult(*code);
        }
        if (result == SendResult::kNotSent) {
            Say("Neodesláno! Došlo k neznámé chybě. Výpis chyby:");
            zprava_.AddProgressLine(ctx_, document);
        }
        return result;
    }

    // An error code that happens to equal a success, cancel or no-outcome result must not be
    // taken for one: such a reply is one we cannot read.
    static std::int32_t AsResult(std::int32_t code) {
        const bool taken = code == SendResult::kSent || code == SendResult::kCancelled ||
                           code == SendResult::kNoOutcome || code == SendResult::kPartlySent;
        return taken ? SendResult::kNotSent : code;
    }

    void Say(std::string_view utf8) { zprava_.AddProgressLine(ctx_, Cz(utf8)); }

    const TNContext& ctx_;
    TNOdesilanaZprava& zprava_;
    TNSMSmanager::Tier tier_;
    TNDownload download_;
    UnsentNumbers unsent_;
    BulkJournal journal_;
    // The outcome of the last request, also when a cancel came right after it.
    std::optional<std::int32_t> exchanged_;
};

void AppendParameter(std::string& url, std::string_view prefix, std::string_view value) {
    url += prefix;
    url += TNCommon::UrlEncode(value);
}

// The API's path with the login: the user name and the SHA-1 of the password.
std::string AccountUrl(const TNContext& ctx, std::string_view path, std::string_view login,
                       std::string_view password) {
    std::string url = ctx.service.smsManagerApiBase;
    url += path;
    AppendParameter(url, "?username=", login);
    AppendParameter(url, "&password=", TNCommon::Sha1Hex(password.data(), password.size()));
    return url;
}

} // namespace

std::int32_t TNSMSmanager::SendHigh(const TNContext& ctx, TNOdesilanaZprava& zprava) {
    return SendRun(ctx, zprava, Tier::High);
}

std::int32_t TNSMSmanager::SendLowCost(const TNContext& ctx, TNOdesilanaZprava& zprava) {
    return SendRun(ctx, zprava, Tier::LowCost);
}

std::int32_t TNSMSmanager::SendRun(const TNContext& ctx, TNOdesilanaZprava& zprava, Tier tier) {
    return SendRunner(ctx, zprava, tier).Run();
}

std::string TNSMSmanager::SendUrl(const TNContext& ctx, Tier tier, std::string_view number,
                                  const TNString& plainText) {
    const TNSetup& setup = ctx.setup;
    std::string url =
        AccountUrl(ctx, "/Send", setup.GetText("SMSmanagerLogin"), setup.GetText("SMSmanagerPass"));
    AppendParameter(url, "&number=420", number);
    AppendParameter(url, "&message=", plainText.view());
    const std::string sender = setup.GetText("SMSmanagerSender");
    if (tier == Tier::High && !sender.empty() && setup.GetInt("SMSmanagerSenderID") > 0)
        AppendParameter(url, "&sender=", sender);
    url += tier == Tier::High ? "&gateway=high" : "&gateway=lowcost";
    return url;
}

TNSMSmanager::AccountCheck TNSMSmanager::CheckAccount(const TNContext& ctx, std::string_view login,
                                                      std::string_view password) {
    constexpr std::string_view kOk = "OK|";
    constexpr std::int32_t kWrongLogin = 103;
    AccountCheck check;
    TNDownload download(ProxySourceFrom(ctx.setup));
    if (!download.Request("GET", AccountUrl(ctx, "/GetUserInfo", login, password)))
        return check;
    const std::string_view document = download.document().view();
    if (document.starts_with(kOk)) {
        check.outcome = AccountCheck::Outcome::Working;
        std::string_view credit = document.substr(kOk.size(), kMaxErrorText);
        check.credit = std::string(credit.substr(0, credit.find('|')));
    } else if (const std::optional<std::int32_t> code = ErrorCode(document)) {
        check.code = *code;
        check.outcome = *code == kWrongLogin ? AccountCheck::Outcome::WrongLogin
                                             : AccountCheck::Outcome::Refused;
    } else {
        check.outcome = AccountCheck::Outcome::Unrecognised;
    }
    return check;
}

std::optional<std::int32_t> TNSMSmanager::ErrorCode(std::string_view document) {
    constexpr std::string_view kMarker = "ERROR|";
    const std::size_t marker = document.find(kMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = document.substr(marker + kMarker.size(), kMaxErrorText);
    // The code is the field up to the next "|": digits in the explanation after it are no part
    // of the code.
    rest = rest.substr(0, rest.find('|'));
    return TNCommon::ParseInt(std::string(rest).c_str());
}

TNString TNSMSmanager::ErrorText(std::int32_t code, const TNServiceConfig& service) {
    switch (code) {
    case 101:
        return Cz("Text chyby: Neexistující data požadavku (chybí XMLDATA parametr u XML API).");
    case 102:
        return Cz("Text chyby: Metoda neexistuje.");
    case 103:
        return Cz("Text chyby: Neplatné uživatelské jméno nebo heslo.");
    case 104:
        return Cz("Text chyby: Neplatný parametr 'brána'.");
    case 105:
        return Cz("Text chyby: Nedostatek kreditu. Dobijte kredit na " + service.smsManagerWebHost);
    case 201:
        return Cz("Text chyby: Žádná platná telefonní čísla v požadavku.");
    case 202:
        return Cz("Text chyby: Text zprávy neexistuje nebo je příliš dlouhý.");
    case 203:
        return Cz("Text chyby: Neplatný parametr 'číslo odesílatele' (odesílatele nejprve "
                  "nastavte ve webovém rozhraní).");
    default:
        break;
    }
    if (code < 900)
        return Cz("Text chyby: NEZNÁMÁ CHYBA.");
    return Cz("Text chyby: Systémová chyba (informujte se na " + service.smsManagerSupport + ").");
}

std::filesystem::path TNSMSmanager::UnsentFilePath(const TNDirs& dirs) {
    std::error_code error;
    std::filesystem::path folder = dirs.desktopFolder();
    // A desktop the system names but that does not exist would swallow the list.
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        folder = dirs.homeFolder();
    return folder.empty() ? folder : folder / kUnsentFileName;
}

std::filesystem::path TNSMSmanager::UncertainFilePath(const std::filesystem::path& unsentFile) {
    return unsentFile.empty() ? unsentFile : unsentFile.parent_path() / kUncertainFileName;
}

TNString TNSMSmanager::BulkSummary(const TNBulkCounts& counts) {
    std::string text =
        "Odesláno " + std::to_string(counts.sent) + " z " + std::to_string(counts.total) + ".";
    if (counts.unsent > 0 || counts.uncertain == 0)
        text += " Neodeslaná čísla (" + std::to_string(counts.unsent) +
                ") jsou uložena v souboru " + counts.unsentFile.string();
    if (counts.uncertain > 0) {
        text += counts.unsent > 0 ? "\n" : " ";
        text += "Nejistá čísla (" + std::to_string(counts.uncertain) +
                "), u kterých není známo, zda zpráva odešla, nebyla odeslána znovu";
        text += counts.uncertainFile.empty()
                    ? "."
                    : "; jsou uložena v souboru " + counts.uncertainFile.string() + ".";
    }
    return Cz(text);
}

TNBulkCounts TNSMSmanager::FileLeftOver(const BulkJournal::Run& run, const TNDirs& dirs) {
    using Mark = BulkJournal::Mark;
    TNBulkCounts counts;
    counts.total = static_cast<int>(run.numbers.size());
    counts.sent = run.Count(Mark::Sent);
    counts.unsentFile = UnsentFilePath(dirs);
    // In the order of the list, as the run would have gone on through it.
    std::vector<TNString> unsent, uncertain;
    for (std::size_t i = 0; i < run.numbers.size() && i < run.marks.size(); ++i) {
        if (run.marks[i] == Mark::Uncertain)
            uncertain.push_back(run.numbers[i]);
        else if (run.marks[i] != Mark::Sent)
            unsent.push_back(run.numbers[i]);
    }
    counts.unsent = static_cast<int>(unsent.size());
    WriteNumbers(counts.unsentFile, unsent);
    FileUncertain(counts, uncertain);
    return counts;
}

TNString TNSMSmanager::BulkArchiveName(const TNBulkCounts& counts) {
    return Cz("Hromadné odeslání: odesláno " + std::to_string(counts.sent) + " z " +
              std::to_string(counts.total));
}
