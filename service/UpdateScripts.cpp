/*
 * Handles the update client's three requests: the connection test, the version check and the
 * piecewise download. Each handler parses the query, records the call with the service, asks the
 * service's UpdateStore for data and builds a body of records with AppendRecord. Failures become
 * an ErrorCode record with a Czech message, and a short note for the log is set on every reply.
 */
#include "service/UpdateScripts.h"

#include "core/Win1250.h"
#include "service/Form.h"
#include "service/Replies.h"
#include "service/Service.h"

namespace kalvera {

namespace {

// The message is written in UTF-8 here and converted to Windows-1250 for the body; the note goes
// only to the log.
HttpReply ErrorRecord(const char* utf8Text, std::string note) {
    // Always status 200: the client reads the records of any reply it gets.
    HttpReply reply;
    AppendRecord(reply.body, "ErrorCode", ToWin1250(utf8Text));
    reply.logNote = std::move(note);
    return reply;
}

} // namespace

HttpReply HandleTestPage() {
    HttpReply reply;
    reply.body = "[ServerCheck:1:]";
    return reply;
}

HttpReply HandleGetUpdate(Service& service, const HttpRequest& request) {
    const Form query = Form::FromTarget(request.target);
    // The call is recorded before any validation, so malformed requests are recorded too.
    service.RecordCall("get-update", query);
    const auto version = ParseNumber(query.Get("Version"));
    if (!version) {
        return ErrorRecord("Neplatný požadavek na aktualizaci.", "bad version");
    }
    // Only the newest version above the client's is offered: a client at 5 with 4, 6 and 7
    // published gets 7.
    const auto update = service.updates.NewestAfter(*version);
    if (!update) {
        return ErrorRecord("Pro vaši verzi programu není k dispozici žádná novější verze.",
                           "no update");
    }
    HttpReply reply;
    AppendRecord(reply.body, "NewVersion", std::to_string(update->version));
    AppendRecord(reply.body, "FileList", update->fileList);
    AppendRecord(reply.body, "FolderList", update->folderList);
    AppendRecord(reply.body, "Manifest", update->manifest);
    AppendRecord(reply.body, "ManifestSignature", update->signature);
    reply.logNote = "version " + std::to_string(update->version);
    return reply;
}

HttpReply HandleDownload(Service& service, const HttpRequest& request) {
    const Form query = Form::FromTarget(request.target);
    service.RecordCall("download", query);
    const auto version = ParseNumber(query.Get("Version"));
    const auto from = ParseNumber(query.Get("From"));
    const auto maxLength = ParseNumber(query.Get("MaxLength"));
    const std::string file = query.Get("File");
    // The name is checked before it reaches the store, so only plain names are looked up.
    if (!version || !from || !maxLength || !IsSafeUpdateName(file)) {
        return ErrorRecord("Neplatný požadavek na stažení souboru.", "bad request");
    }
    UpdatePiece piece;
    // All four results are handled; only Ok falls through to build the reply.
    switch (service.updates.ReadPiece(*version, file, *from, *maxLength, piece)) {
    case PieceResult::Ok:
        break;
    case PieceResult::UnknownFile:
        return ErrorRecord("Požadovaný soubor aktualizace neexistuje.", "unknown file");
    case PieceResult::BadRange:
        return ErrorRecord("Neplatný rozsah požadovaných dat.", "bad range");
    case PieceResult::Failed:
        return ErrorRecord("Soubor aktualizace nelze přečíst.", "read failed");
    }
    HttpReply reply;
    // The Data record carries the file's raw bytes.
    reply.contentType = "application/octet-stream";
    AppendRecord(reply.body, "FileSize", std::to_string(piece.fileSize));
    AppendRecord(reply.body, "DataLength", std::to_string(piece.data.size()));
    // "1" once this piece reaches the end of the file, which tells the client to stop asking.
    AppendRecord(reply.body, "Finished", piece.finished ? "1" : "0");
    AppendRecord(reply.body, "Data", piece.data);
    reply.logNote =
        file + " from " + std::to_string(*from) + " length " + std::to_string(piece.data.size());
    return reply;
}

} // namespace kalvera
