/*
 * Builds every help text of the command-line program from one table of commands and one of exit
 * codes. ProgramHelp lists the commands with their one-line summaries and then the exit codes.
 * CommandHelp prints one command's synopsis, details and options. ManualPage writes the same
 * tables as a roff page, passing each table text through Roff. Find looks a command up in the same
 * table, so a command added to the table appears in all three texts.
 */
#include "cli/Help.h"

#include <sstream>
#include <string_view>

namespace cli_help {
namespace {

constexpr const char* kDescription =
    "dorin-cli posílá SMS a pracuje s adresářem a archívem účtu Kalvera z terminálu a ze "
    "skriptů. Používá stejné datové složky, adresář, archív a přihlášeného uživatele jako "
    "program SMS Virnel (dorin). Data vypisuje na standardní výstup, chyby na standardní "
    "chybový výstup. Heslo nikdy nepatří na příkazový řádek.";

struct ExitCodeHelp {
    int code;
    const char* text;
};

// Codes and texts follow the values of cli::ExitCode. A code added there needs a row here, or
// neither the help nor the manual page will list it.
constexpr ExitCodeHelp kExitCodes[] = {
    {0, "hotovo"},
    {1, "chybný příkazový řádek, nebo nikdo není přihlášen"},
    {2, "služba odmítla účet nebo zprávu"},
    {3, "nelze se spojit se službou"},
    {4, "nedostatečný kredit"},
    {5, "chybný vstupní soubor (nelze přečíst, nic nenese, adresář by překročil kapacitu)"},
    {6, "běží program SMS Virnel a adresář mění on; příkaz, který mění kontakty, se odmítne"},
};

// Shared by several commands' option lists. The vectors below hold copies, and each command in the
// table ends with --help.
constexpr Option kJson = {"--json", "výstup ve formátu JSON"};
constexpr Option kHelp = {"--help", "tato nápověda"};

// The order here is the order of ProgramHelp and of the manual page. Find matches each name whole,
// so a two-word command such as "contacts list" is one entry, not a command with a subcommand.
const std::vector<Command> kCommands = {
    {"login",
     "login E-MAIL [--password-file SOUBOR]",
     "přihlásí účet a zapamatuje si jej",
     "Ověří účet u služby a zapamatuje si ho i s heslem (uloženým chráněně, jako to dělá "
     "program SMS Virnel) pro další příkazy. Heslo se čte z terminálu bez opisu, ze souboru, "
     "nebo ze standardního vstupu (první řádek), když vstup není terminál. Odmítnutý účet "
     "vypíše důvod, který uvedla služba.",
     {{"--password-file SOUBOR", "heslo z prvního řádku souboru; \"-\" je standardní vstup"},
      kHelp}},
    {"logout",
     "logout",
     "zapomene heslo přihlášeného účtu",
     "Zapomene zapamatované heslo a automatické přihlášení naposledy přihlášeného účtu.",
     {kHelp}},
    {"whoami",
     "whoami [--json]",
     "vypíše přihlášený účet",
     "Vypíše e-mail přihlášeného účtu; nikdo-li přihlášen není, skončí kódem 1.",
     {kJson, kHelp}},
    {"credit",
     "credit [--json]",
     "vypíše kredit a cenu SMS",
     "Zeptá se služby na kredit účtu a cenu jedné SMS.",
     {kJson, kHelp}},
    {"send",
     "send --to ČÍSLO [--to ČÍSLO...] (--text TEXT | --text-file SOUBOR|-) [--dry-run]",
     "pošle SMS přes službu Kalvera",
     "Pošle zprávu každému příjemci bránou \"Běžná SMS\" se stejnými kontrolami jako okno "
     "programu: devítimístné číslo (mezery, tečky a +420 se vypustí), nejvýše 480 znaků, "
     "dostatečný kredit na všechny zprávy. Znaky, které kódování Windows-1250 nemá, se "
     "odešlou jako \"?\". Po odeslání vypíše zbývající kredit. Odeslané zprávy jdou do archívu, "
     "je-li archivace zapnuta; běží-li program SMS Virnel s tímtéž účtem, archivuje je on.",
     {{"--to ČÍSLO", "příjemce; lze opakovat"},
      {"--text TEXT", "text zprávy"},
      {"--text-file SOUBOR", "text zprávy ze souboru (UTF-8); \"-\" je standardní vstup"},
      {"--dry-run", "nic neposílá, jen vypíše počet znaků, částí a cenu"},
      kJson,
      kHelp}},
    {"sync",
     "sync [--json]",
     "synchronizuje adresář se službou",
     "Pošle službě změněné kontakty a převezme její změny. Odmítne se, běží-li program "
     "SMS Virnel.",
     {kJson, kHelp}},
    {"contacts list",
     "contacts list [--json]",
     "vypíše adresář",
     "Vypíše kontakty podle abecedy: jméno, číslo a e-mail oddělené tabulátorem.",
     {kJson, kHelp}},
    {"contacts export",
     "contacts export [--format csv|vcard|json]",
     "vypíše adresář k převzetí",
     "Vypíše adresář ve formátu CSV (výchozí; sloupce Jméno, Telefon, E-mail, Poznámka), "
     "vCard 3.0 nebo JSON, v kódování UTF-8.",
     {{"--format FORMÁT", "csv, vcard nebo json"}, kHelp}},
    {"contacts import",
     "contacts import SOUBOR",
     "přidá kontakty ze souboru vCard nebo CSV",
     "Přidá kontakty ze souboru vCard (3.0 i 4.0) nebo CSV (sloupce podle záhlaví Jméno/Name, "
     "Telefon/Phone, E-mail, Poznámka/Note, nebo v tomto pořadí; oddělené čárkou nebo "
     "středníkem) a pak je synchronizuje se službou. Čísla se upraví jako v okně programu; "
     "kontakt s jiným než devítimístným číslem, bez jména, nebo s číslem, které už adresář "
     "má, se vynechá. Import, který by překročil 1000 kontaktů, se odmítne celý. Odmítne se "
     "také, běží-li program SMS Virnel.",
     {kHelp}},
    {"archive list",
     "archive list [--since DATUM] [--json]",
     "vypíše archív odeslaných SMS",
     "Vypíše archivované zprávy od nejnovější: čas, číslo, jméno a text oddělené tabulátorem.",
     {{"--since DATUM", "jen zprávy odeslané ode dne RRRR-MM-DD"}, kJson, kHelp}},
    {"archive export",
     "archive export [--format csv|json] [--since DATUM]",
     "vypíše archív k převzetí",
     "Vypíše archív ve formátu CSV (výchozí; sloupce Čas, Číslo, Jméno, Text) nebo JSON.",
     {{"--format FORMÁT", "csv nebo json"},
      {"--since DATUM", "jen zprávy odeslané ode dne RRRR-MM-DD"},
      kHelp}},
};

void ExitCodesInto(std::ostringstream& out) {
    for (const ExitCodeHelp& e : kExitCodes)
        out << "  " << e.code << "  " << e.text << '\n';
}

// Roff text: a backslash and a leading dot or quote would be read as requests.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    // Escapes byte by byte. Bytes of multibyte UTF-8 characters never equal these ASCII ones, so
    // Czech letters pass unchanged. For example "--json" becomes "\-\-json", and ".x" at a line's
    // start becomes "\&.x", while a dot inside a line stays.
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (lineStart && (c == '.' || c == '\''))
            out += std::string("\\&") + c;
        else
            out += c;
        // Only a byte right after a line feed counts as a line's start. The text's first byte
        // counts too, from the initial true.
        lineStart = c == '\n';
    }
    return out;
}

} // namespace

const std::vector<Command>& Commands() {
    return kCommands;
}

// A linear search by exact name. The pointer is into the static table, so it stays valid for the
// program's run. A partial name such as "contacts" gives nullptr.
const Command* Find(const std::string& name) {
    for (const Command& command : kCommands)
        if (name == command.name)
            return &command;
    return nullptr;
}

std::string ProgramHelp() {
    std::ostringstream out;
    out << "Použití: dorin-cli PŘÍKAZ [VOLBY]\n\n" << kDescription << "\n\nPříkazy:\n";
    // Pads each name to 18 columns so the summaries line up: "send" gets 14 spaces. Width is
    // counted in bytes, so a name must stay ASCII and under 18 bytes; the longest now, "contacts
    // export" and "contacts import", have 15.
    for (const Command& command : kCommands)
        out << "  " << command.name << std::string(18 - std::string_view(command.name).size(), ' ')
            << command.summary << '\n';
    out << "\nNápověda k příkazu: dorin-cli PŘÍKAZ --help\n\nNávratové kódy:\n";
    ExitCodesInto(out);
    return out.str();
}

std::string CommandHelp(const Command& command) {
    std::ostringstream out;
    // Synopsis and details are printed as written; the exit codes appear only in the program's
    // help.
    out << "Použití: dorin-cli " << command.synopsis << "\n\n" << command.details << "\n";
    if (!command.options.empty()) {
        out << "\nVolby:\n";
        for (const Option& option : command.options)
            out << "  " << option.name << "\n      " << option.text << '\n';
    }
    return out.str();
}

std::string ManualPage() {
    std::ostringstream out;
    // The header line leaves the date field empty. Each later text from the tables goes through
    // Roff, while the fixed requests here are written already escaped.
    out << ".TH DORIN-CLI 1 \"\" \"Dorin\" \"Uživatelské příkazy\"\n"
        << ".SH JMÉNO\ndorin\\-cli \\- SMS přes službu Kalvera z příkazového řádku\n"
        << ".SH POUŽITÍ\n.B dorin\\-cli\n.I PŘÍKAZ\n[\\fIVOLBY\\fR]\n"
        << ".SH POPIS\n"
        << Roff(kDescription) << "\n.SH PŘÍKAZY\n";
    for (const Command& command : kCommands) {
        // .TP makes the bold synopsis a tagged paragraph. Each option is nested in .RS/.RE, so it
        // is indented one level under its command.
        out << ".TP\n.B " << Roff(command.synopsis) << '\n' << Roff(command.details) << '\n';
        for (const Option& option : command.options)
            out << ".RS\n.TP\n.B " << Roff(option.name) << '\n' << Roff(option.text) << "\n.RE\n";
    }
    out << ".SH NÁVRATOVÉ KÓDY\n";
    for (const ExitCodeHelp& e : kExitCodes)
        out << ".TP\n.B " << e.code << '\n' << Roff(e.text) << '\n';
    // The example lines skip Roff and carry their own \- escapes. .nf and .fi keep them unfilled,
    // one command per line.
    out << ".SH PŘÍKLAD\n.nf\n"
        << "dorin\\-cli login jan.novak@example.cz\n"
        << "dorin\\-cli send \\-\\-to 777123456 \\-\\-text \"Server neodpovídá\"\n"
        << "dorin\\-cli contacts export \\-\\-format vcard > adresar.vcf\n"
        << ".fi\n.SH VIZ TÉŽ\n.BR dorin (1)\n";
    return out.str();
}

} // namespace cli_help
