/*
 * Test-side client of the service and the readers of its replies. ServiceClient holds a verified
 * TLS client for the API port, a plain HTTP client and a verified TLS client for the SMSmanager
 * port; Api builds the body with FormBody and posts it to the fixture's API path over TLS or plain
 * HTTP. Tag, HasTag and Decoded wrap the client's TNString tag reader and entity decoder. Records
 * parses the bracketed records of update-script replies, and Record and HasRecord search its
 * result by name. SyncRequest::Fields and SendSmsFields list request fields in a fixed order for
 * Api.
 */
#include "tests/service/ServiceClient.h"

#include "core/TNString.h"
#include "core/Win1250.h"
#include "service/Form.h"

namespace {

// The client is given the fixture's CA certificate and has server verification turned on, so a
// certificate that does not verify against it fails the request. The 60-second read timeout bounds
// a service that never answers.
template <typename T> std::unique_ptr<T> Verified(const ServiceFixture& service, int port) {
    auto client = std::make_unique<T>("127.0.0.1", port);
    client->set_ca_cert_path(service.caCertificate().c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(60);
    return client;
}

} // namespace

ServiceClient::ServiceClient(const ServiceFixture& service)
    : https_(Verified<httplib::SSLClient>(service, service.httpsPort())),
      http_(std::make_unique<httplib::Client>("127.0.0.1", service.httpPort())),
      smsManager_(Verified<httplib::SSLClient>(service, service.smsManagerPort())) {
    // The plain client gets the same 60-second read timeout that Verified sets on the TLS ones.
    http_->set_read_timeout(60);
}

// ApiReq always comes first. Names are appended raw and only values are encoded, so a name must
// not hold "&" or "=".
std::string FormBody(const std::string& request, const ServiceClient::Fields& fields) {
    std::string body = "ApiReq=" + kalvera::FormEncode(request);
    for (const auto& [name, value] : fields) {
        body += "&" + name + "=" + kalvera::FormEncode(value);
    }
    return body;
}

httplib::Result ServiceClient::Api(const std::string& request, const Fields& fields, bool secure) {
    const std::string body = FormBody(request, fields);
    const std::string type = "application/x-www-form-urlencoded";
    return secure ? https_->Post(ServiceFixture::ApiPath(), body, type)
                  : http_->Post(ServiceFixture::ApiPath(), body, type);
}

httplib::Result ServiceClient::GetHttp(const std::string& target) {
    return http_->Get(target);
}

httplib::Result ServiceClient::GetHttps(const std::string& target) {
    return https_->Get(target);
}

httplib::Result ServiceClient::SmsManager(const std::string& target) {
    return smsManager_->Get(target);
}

std::string Tag(const std::string& text, const char* name, int index) {
    TNString value;
    // The result of GetTagValue is ignored here; HasTag returns it to tell a missing element from
    // an empty one.
    TNString::GetTagValue(TNString(std::string_view(text)), name, nullptr, false, value, index);
    return value.str();
}

bool HasTag(const std::string& text, const char* name, int index) {
    TNString value;
    return TNString::GetTagValue(TNString(std::string_view(text)), name, nullptr, false, value,
                                 index);
}

std::string Decoded(const std::string& value) {
    TNString text(std::string_view{value});
    text.DecodeEntities();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> Records(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> records;
    // Parsing walks from each "[". The name runs up to the first ":" after it, and the value ends
    // at the first "]" whose preceding byte is ":". For example, "[Data:a]b:]" gives the name
    // "Data" and the value "a]b".
    std::size_t at = body.find('[');
    while (at != std::string::npos) {
        const std::size_t colon = body.find(':', at + 1);
        if (colon == std::string::npos) {
            break;
        }
        std::size_t end = colon + 1;
        // In a record with no value, such as "[N:]", the "]" follows the name's own colon and
        // closes the record at once. The branch below then yields an empty value instead of a
        // negative length.
        while (end < body.size() && !(body[end] == ']' && body[end - 1] == ':')) {
            ++end;
        }
        // An unclosed record stops the scan, so it and anything after it are dropped.
        if (end >= body.size()) {
            break;
        }
        const std::string raw =
            end - 1 > colon ? body.substr(colon + 1, end - 1 - (colon + 1)) : std::string();
        std::string value;
        // A backslash is dropped and the byte after it is kept as is, so "a\]" gives "a]". A lone
        // trailing backslash is dropped. The closing check above does not look at escapes.
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\') {
                if (++i == raw.size()) {
                    break;
                }
            }
            value.push_back(raw[i]);
        }
        records.emplace_back(body.substr(at + 1, colon - at - 1), value);
        // The next search starts after this record's "]", so a "[" inside a value is not taken for
        // a new record.
        at = body.find('[', end + 1);
    }
    return records;
}

std::string Record(const std::string& body, const std::string& name) {
    for (const auto& [key, value] : Records(body)) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

bool HasRecord(const std::string& body, const std::string& name) {
    for (const auto& record : Records(body)) {
        if (record.first == name) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ReplyContacts(const std::string& body) {
    const std::string list = Tag(body, "SyncConList");
    std::vector<std::string> contacts;
    // Contacts are read by index until HasTag finds no n-th "Contact", so the first missing index
    // ends the list.
    for (int n = 0; HasTag(list, "Contact", n); ++n) {
        contacts.push_back(Tag(list, "Contact", n));
    }
    return contacts;
}

std::string Win1250(const char* utf8) {
    return ToWin1250(utf8);
}

ServiceClient::Fields SyncRequest::Fields() const {
    // LastSync is always "0". PopupAdLastID comes from popupLastId, which the constructor does not
    // take and which stays 0 unless the member is set.
    return {{"UserLogged", std::to_string(userLogged)},
            {"InstID", std::to_string(instId)},
            {"LastSync", "0"},
            {"Email", email},
            {"Pass", password},
            {"LastContactsSync", std::to_string(lastContactsSync)},
            {"ConSynCount", std::to_string(payloadCount)},
            {"ConSynData", payload},
            {"PopupAdLastID", std::to_string(popupLastId)}};
}

ServiceClient::Fields SendSmsFields(const std::string& email, const std::string& password,
                                    const std::string& recipient, const std::string& text,
                                    const std::string& sender) {
    // UserID is always sent empty.
    return {{"Recipient", recipient}, {"Text", text},     {"Email", email},
            {"UserID", ""},           {"Pass", password}, {"Sender", sender}};
}
