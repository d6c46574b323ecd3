/*
 * Reads the deployment file into the fields of Deployment. Load turns each "key = value" line into
 * a map entry, and Apply copies the entries whose keys it knows into the matching fields, then
 * strips trailing slashes from the three base addresses. When a key appears twice, the later line
 * wins. An empty value leaves the field as it was.
 */
#include "app/Deployment.h"

#include <fstream>

namespace {

// Cuts spaces, tabs and carriage returns from both ends, so " \tkey = v\r" gives "key = v". A line
// holding only these becomes empty.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string WithoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

bool Deployment::Load(const std::filesystem::path& file) {
    std::error_code error;
    // A file that does not exist, or whose existence cannot be checked, counts as success and
    // keeps the defaults.
    if (!std::filesystem::exists(file, error))
        return true;
    std::ifstream in(file);
    if (!in)
        return false;
    std::map<std::string, std::string> values;
    std::string line;
    // A deployment file is a handful of lines; anything larger is not one.
    for (int lines = 0; lines < 1000 && std::getline(in, line); ++lines) {
        line = Trim(line);
        // Blank lines and lines starting with '#' or ';' are comments.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        const auto equals = line.find('=');
        // The key ends at the first '=', so a value may itself hold '='.
        if (equals == std::string::npos)
            continue;
        values[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    // Also runs when the loop stopped at 1,000 lines; only the lines read so far count.
    Apply(values);
    return true;
}

void Deployment::Apply(const std::map<std::string, std::string>& values) {
    // File keys and the fields they set; any key not listed here is ignored.
    const std::map<std::string, std::string*> fields = {
        {"service.secure", &serviceSecureBase},
        {"service.plain", &servicePlainBase},
        {"service.webhost", &webHost},
        {"service.ca", &caFile},
        {"update.publickey", &updatePublicKey},
        {"smsmanager.api", &smsManagerApiBase},
        {"smsmanager.webhost", &smsManagerWebHost},
        {"smsmanager.support", &smsManagerSupport},
    };
    for (const auto& [key, value] : values) {
        const auto field = fields.find(key);
        if (field != fields.end() && !value.empty())
            *field->second = value;
    }
    // Runs after the file's values are applied, so an address from the file loses its trailing
    // slash too.
    serviceSecureBase = WithoutTrailingSlash(serviceSecureBase);
    servicePlainBase = WithoutTrailingSlash(servicePlainBase);
    smsManagerApiBase = WithoutTrailingSlash(smsManagerApiBase);
}
