// The catalogue on a PostgreSQL server.
#include "catalogue/PgStore.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "catalogue/PgCatalogueSchema.h"
#include "catalogue/PgConnection.h"
#include "core/Console.h"
#include "core/TextConversion.h"

namespace {

// Serializes the creation of the tables between desktops that connect to a
// new database at the same moment (a fixed number of our own).
constexpr const char* lockCatalogueCreation = "SELECT pg_advisory_xact_lock(7305274912)";

// Imports and Add Tags of several desktops run side by side (shared); a
// removal of files runs alone (exclusive), so no link is made to a file being
// removed, and none left behind by one.
constexpr const char* lockLinkingWrite = "SELECT pg_advisory_xact_lock_shared(7305274913)";
constexpr const char* lockRemoval = "SELECT pg_advisory_xact_lock(7305274913)";

constexpr int writeAttempts = 5;

bool isRetryable(const std::string& state) {
    return state == "40001" || state == "40P01";  // serialization failure, deadlock
}

std::vector<std::string> utf8List(const std::vector<std::u16string>& texts) {
    std::vector<std::string> list;
    list.reserve(texts.size());
    for (const auto& text : texts) list.push_back(wideToUtf8(text));
    return list;
}

int rowCount(const PgResult& rows) {
    return PQntuples(rows.get());
}

std::string_view cell(const PgResult& rows, int row, int column) {
    return std::string_view(PQgetvalue(rows.get(), row, column),
                            static_cast<std::size_t>(PQgetlength(rows.get(), row, column)));
}

// Writes the rows into files, reusing the strings that stand there.
void storeEntries(const PgResult& rows, std::vector<FileEntry>& files) {
    const std::size_t count = static_cast<std::size_t>(rowCount(rows));
    files.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        files[i].fileName.assign(cell(rows, static_cast<int>(i), 0));
        files[i].fileLocation.assign(cell(rows, static_cast<int>(i), 1));
    }
}

std::vector<std::u16string> wideColumn(const PgResult& rows) {
    std::vector<std::u16string> values;
    values.reserve(rowCount(rows));
    for (int row = 0; row < rowCount(rows); ++row) values.push_back(utf8ToWide(PQgetvalue(rows.get(), row, 0)));
    return values;
}

}  // namespace

PgStore::PgStore() = default;

PgStore::~PgStore() {
    close();
}

void PgStore::setPassword(std::string secret) {
    nextPassword = std::move(secret);
}

void PgStore::close() {
    if (conn != nullptr) PQfinish(conn);
    conn = nullptr;
    conninfo.clear();
    password.clear();
}

bool PgStore::isOpen() const {
    return conn != nullptr;
}

bool PgStore::idle() const {
    return conn != nullptr && PQtransactionStatus(conn) == PQTRANS_IDLE;
}

std::string PgStore::displayName() const {
    if (conn == nullptr) return "";
    const char* db = PQdb(conn);
    const char* host = PQhost(conn);
    return std::string(db != nullptr ? db : "") + "@" + (host != nullptr ? host : "");
}

int PgStore::openExisting(const std::string& where) {
    return open(where, false);
}

int PgStore::openOrCreate(const std::string& where) {
    return open(where, true);
}

int PgStore::open(const std::string& where, bool create) {
    const std::string secret = std::exchange(nextPassword, std::string());
    openFailure.clear();
    wantedPassword = false;
    // The text is expanded in place of dbname: what follows it overrides it
    // (the encoding we speak, our name in the server's activity list), what
    // precedes it is a default it may set otherwise.
    const char* keywords[] = {"connect_timeout", "dbname", "password", "client_encoding", "application_name", nullptr};
    const char* values[] = {"10",   where.c_str(), secret.empty() ? nullptr : secret.c_str(),
                            "UTF8", "dravenmoss",  nullptr};
    PgConn candidate(PQconnectdbParams(keywords, values, 1));
    if (!candidate || PQstatus(candidate.get()) != CONNECTION_OK) {
        const std::string text = candidate ? PQerrorMessage(candidate.get()) : "out of memory";
        wantedPassword = candidate && PQconnectionNeedsPassword(candidate.get()) != 0;
        openFailure = "Could not connect to the catalogue server: " + scrubSecrets(oneLine(text), where, secret);
    } else if (std::string text; !prepareCatalogue(candidate.get(), create, text)) {
        openFailure = scrubSecrets(text, where, secret);
    }
    if (!openFailure.empty()) {
        console::err(openFailure);
        return kCatalogueFailed;
    }
    close();
    conn = candidate.release();
    // The server's notices (and the notice of a session it ends) reach the
    // console as every other line does, not libpq's own stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char* message) { console::err(oneLine(message)); }, nullptr);
    conninfo = where;
    password = secret;
    configureSession();
    fingerprintsKept = prepareFingerprints(conn);
    return kCatalogueDone;
}

bool PgStore::prepareCatalogue(pg_conn* candidate, bool create, std::string& failure) {
    const char* db = PQdb(candidate);
    const std::string where = std::string(" ") + (db != nullptr ? db : "");
    auto refuse = [&](const std::string& words) {
        runStatement(candidate, "ROLLBACK");
        failure = words;
        return false;
    };
    for (const char* sql : {"BEGIN", lockCatalogueCreation}) {
        PgResult result = runStatement(candidate, sql);
        if (!succeeded(result))
            return refuse("The catalogue server did not answer for the database" + where + ": " +
                          errorText(candidate, result));
    }
    std::vector<std::string> lines;
    if (std::string why; !prepareServerCatalogue(candidate, create, lines, why)) return refuse(why);
    PgResult committed = runStatement(candidate, "COMMIT");
    if (!succeeded(committed))
        return refuse("The catalogue's tables could not be created in the database" + where + ": " +
                      errorText(candidate, committed));
    for (const auto& line : lines) console::out(line);
    return true;
}

void PgStore::configureSession() {
    runStatement(conn, ("SET lock_timeout = " + std::to_string(lockTimeoutMs)).c_str());
}

void PgStore::setBusyTimeout(int milliseconds) {
    lockTimeoutMs = milliseconds > 0 ? milliseconds : 0;
    if (conn != nullptr && PQstatus(conn) == CONNECTION_OK) configureSession();
}

void PgStore::whileBusy(std::function<bool()> hook) {
    busyHook = std::move(hook);
}

void PgStore::setImportWait(ImportWait wait) {
    importWait = std::move(wait);
}

bool PgStore::takeImportLock(std::string& refusal) {
    const std::string key = std::to_string(kImportLockKey);
    PgResult taken = execute(("SELECT pg_try_advisory_xact_lock(" + key + ")").c_str(), {});
    if (!succeeded(taken)) {
        keepError(errorText(conn, taken), sqlState(taken));
        return false;
    }
    if (std::string_view(PQgetvalue(taken.get(), 0, 0)) == "t") return true;
    // Another import is writing: waited for without the busy timeout (the
    // limit 0 is the server's "no limit"), which then holds again.
    console::out("Waiting for another import to finish…");
    if (importWait.waiting) importWait.waiting(true);
    const int limit = importWait.limitMs < 0 ? 0 : std::max(importWait.limitMs, 1);
    const bool landed = write(("SET LOCAL lock_timeout = " + std::to_string(limit)).c_str(), {}) &&
                        write(("SELECT pg_advisory_xact_lock(" + key + ")").c_str(), {}) &&
                        write(("SET LOCAL lock_timeout = " + std::to_string(lockTimeoutMs)).c_str(), {});
    if (importWait.waiting) importWait.waiting(false);
    if (!landed && errorState == "55P03")
        refusal = "Another import into this catalogue was still storing after " + std::to_string(limit / 1000) +
                  " s; nothing of this import was stored. Run it again once that one has finished.";
    return landed;
}

void PgStore::onReadFailure(std::function<void(const std::string&)> hook) {
    readFailureHook = std::move(hook);
}

void PgStore::keepError(const std::string& text, const std::string& state) {
    error = scrubSecrets(oneLine(text), conninfo, password);
    errorState = state;
}

bool PgStore::ensureConnected() {
    if (conn == nullptr) {
        keepError("no catalogue server is connected");
        return false;
    }
    if (PQstatus(conn) == CONNECTION_OK) return true;
    PQreset(conn);
    if (PQstatus(conn) != CONNECTION_OK) {
        keepError(PQerrorMessage(conn));
        return false;
    }
    configureSession();
    console::out("Connected again to the catalogue server " + displayName() + ".");
    return true;
}

PgStore::Result PgStore::execute(const char* sql, const std::vector<std::string>& parameters) {
    if (!busyHook) return runStatement(conn, sql, parameters);
    std::vector<const char*> values;
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0) == 0)
        return PgResult(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
    // The window is answered between polls; a cancel asks the server to stop
    // the statement, which then fails as any refused statement does.
    bool cancelled = false;
    while (PQconsumeInput(conn) != 0 && PQisBusy(conn) != 0) {
        if (!cancelled && busyHook()) {
            cancelled = true;
            if (PGcancel* cancel = PQgetCancel(conn)) {
                char ignored[256];
                PQcancel(cancel, ignored, sizeof ignored);
                PQfreeCancel(cancel);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PgResult first;
    while (PGresult* next = PQgetResult(conn)) {
        if (!first)
            first.reset(next);
        else
            PQclear(next);
    }
    return first ? std::move(first) : PgResult(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
}

PgStore::Result PgStore::read(const char* prefix, const char* sql, const std::vector<std::string>& parameters) {
    // A read changes nothing, so one the server dropped (a restart, a
    // network that came back) is simply asked again on a new connection.
    readFailed = false;
    for (int attempt = 0; attempt < 2 && ensureConnected(); ++attempt) {
        PgResult result = execute(sql, parameters);
        if (succeeded(result)) {
            failureShown = false;
            return result;
        }
        keepError(errorText(conn, result), sqlState(result));
        if (PQstatus(conn) == CONNECTION_OK) break;
    }
    readFailed = true;
    console::err(prefix + error);
    // One command makes several reads: the window hears of an outage once,
    // until a read succeeds again.
    if (readFailureHook && !failureShown) {
        failureShown = true;
        readFailureHook("The catalogue server could not answer (" + error + ").");
    }
    return nullptr;
}

bool PgStore::write(const char* sql, const std::vector<std::string>& parameters, long long* changed) {
    PgResult result = execute(sql, parameters);
    if (!succeeded(result)) {
        keepError(errorText(conn, result), sqlState(result));
        return false;
    }
    if (changed != nullptr) *changed += parseKey(PQcmdTuples(result.get()));
    return true;
}

std::string PgStore::failureWords(const char* lostWork) const {
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK)
        return "The connection to the catalogue server was lost (" + error + "); " + lostWork +
               ". The next action connects again.";
    if (errorState == "42501")
        return "This server role may not change the catalogue (" + error + "); " + lostWork + ".";
    if (errorState == "57014") return std::string("The write was cancelled; ") + lostWork + ".";
    return "The catalogue server refused the write (" + error + "); " + lostWork + ".";
}

bool PgStore::inTransaction(const char* lostWork, const std::function<bool(std::string& refusal)>& step) {
    for (int attempt = 1;; ++attempt) {
        errorState.clear();
        std::string refusal;
        if (!ensureConnected()) {
            report.fail("The catalogue server cannot be reached (" + error + "); " + lostWork + ".");
            return false;
        }
        if (write("BEGIN", {}) && step(refusal)) {
            if (write("COMMIT", {})) return true;
            // The server may have committed before the line dropped; an
            // import run again skips what is stored, so say so.
            if (PQstatus(conn) != CONNECTION_OK) {
                report.fail("The connection to the catalogue server was lost while the write was confirmed (" + error +
                            "); it may not have been stored. Run it again: what is stored is kept.");
                return false;
            }
        }
        if (PQstatus(conn) == CONNECTION_OK) runStatement(conn, "ROLLBACK");
        if (!refusal.empty()) {
            report.fail(refusal);
            return false;
        }
        if (isRetryable(errorState) && attempt < writeAttempts) {
            console::err("The catalogue server asked for the write again: " + error);
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
            continue;
        }
        report.fail(failureWords(lostWork));
        return false;
    }
}

int PgStore::finishWrite() {
    return report.finish([](int, const std::string& text) { return text; });
}

// ---- What planning reads ----------------------------------------------------

bool PgStore::readLocations(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) {
    PgResult rows = read(failurePrefix, "SELECT FileLocation FROM Files");
    if (!rows) return false;
    for (int row = 0; row < rowCount(rows); ++row) onRow(cell(rows, row, 0));
    return true;
}

bool PgStore::readTagNames(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) {
    PgResult rows = read(failurePrefix, "SELECT TagName FROM Tags");
    if (!rows) return false;
    for (int row = 0; row < rowCount(rows); ++row) onRow(cell(rows, row, 0));
    return true;
}

bool PgStore::readLinks(const std::function<void(long long, long long)>& onRow, const char* failurePrefix) {
    PgResult rows = read(failurePrefix, "SELECT FileUID, TagUID FROM FileTagIntersection");
    if (!rows) return false;
    for (int row = 0; row < rowCount(rows); ++row)
        onRow(parseKey(PQgetvalue(rows.get(), row, 0)), parseKey(PQgetvalue(rows.get(), row, 1)));
    return true;
}

// ---- Writes -----------------------------------------------------------------

namespace {

// Rows of the array parameters taken once each (the first of a repeated
// value), in their order, and only those the table lacks: so no key is spent
// on a row the server would skip, and keys follow the walk as in the file.
// Another desktop's row stored meanwhile is still skipped by the conflict.
constexpr const char* kInsertFiles =
    "INSERT INTO Files (FileName, FileLocation) SELECT n, l FROM (SELECT DISTINCT ON (l) n, l, i FROM "
    "unnest($1::text[], $2::text[]) WITH ORDINALITY AS b(n, l, i) ORDER BY l, i) d WHERE NOT EXISTS (SELECT 1 FROM "
    "Files f WHERE f.FileLocation = d.l) ORDER BY i ON CONFLICT DO NOTHING";
constexpr const char* kInsertTags =
    "INSERT INTO Tags (TagName) SELECT t FROM (SELECT DISTINCT ON (t) t, i FROM unnest($1::text[]) WITH ORDINALITY "
    "AS b(t, i) ORDER BY t, i) d WHERE NOT EXISTS (SELECT 1 FROM Tags s WHERE s.TagName = d.t) ORDER BY i ON "
    "CONFLICT DO NOTHING";
// Each file to each of its tags, in key order as the file store makes them;
// a link that exists is kept.
// The plan's links travel as numbers (a file's and a name's place in their
// lists, from 1), each location and name once.
constexpr const char* kInsertBatchLinks =
    "WITH fl AS MATERIALIZED (SELECT f.FileUID, l.fi FROM unnest($3::text[]) WITH ORDINALITY AS l(loc, fi) JOIN "
    "Files f ON f.FileLocation = l.loc), tl AS MATERIALIZED (SELECT t.TagUID, n.ti FROM unnest($4::text[]) WITH "
    "ORDINALITY AS n(name, ti) JOIN Tags t ON t.TagName = n.name) INSERT INTO FileTagIntersection (FileUID, TagUID) "
    "SELECT DISTINCT fl.FileUID, tl.TagUID FROM unnest($1::int8[], $2::int8[]) AS b(fi, ti) JOIN fl ON fl.fi = b.fi "
    "JOIN tl ON tl.ti = b.ti ORDER BY 1, 2 ON CONFLICT DO NOTHING";
constexpr const char* kInsertTypedLinks =
    "INSERT INTO FileTagIntersection (FileUID, TagUID) SELECT f.FileUID, t.TagUID FROM Files f JOIN Tags t ON "
    "t.TagName IN (SELECT unnest($2::text[])) WHERE f.FileLocation = ANY($1::text[]) ORDER BY f.FileUID, t.TagUID "
    "ON CONFLICT DO NOTHING";

}  // namespace

int PgStore::writeBatch(const BatchPlan& plan) {
    report.start();
    if (!plan.empty()) {
        if (!plan.catalogueRead) {
            if (conn != nullptr && PQstatus(conn) != CONNECTION_OK)
                report.fail("The catalogue server cannot be reached (" + error +
                            "); nothing of this import was stored.");
            else
                report.fail(
                    "The catalogue could not be read, so new files could not be told from those it holds; nothing "
                    "of this import was stored. Try again.");
            return finishWrite();
        }
        // Whole lists travel as array parameters: three statements per batch,
        // whatever its size.
        std::vector<std::string> names, locations, linkFiles, linkNames;
        names.reserve(plan.files.size());
        locations.reserve(plan.files.size());
        for (const auto& file : plan.files) {
            names.push_back(wideToUtf8(file.name));
            locations.push_back(wideToUtf8(file.location));
        }
        linkFiles.reserve(plan.links.size());
        linkNames.reserve(plan.links.size());
        for (const auto& link : plan.links) {
            linkFiles.push_back(std::to_string(link.file + 1));
            linkNames.push_back(std::to_string(link.tag + 1));
        }
        const std::vector<std::string> files{arrayLiteral(names), arrayLiteral(locations)};
        const std::vector<std::string> tags{arrayLiteral(utf8List(plan.newTags))};
        const std::vector<std::string> links{arrayLiteral(linkFiles), arrayLiteral(linkNames), files[1],
                                             arrayLiteral(utf8List(plan.linkTagNames))};
        const bool landed = inTransaction("nothing of this import was stored", [&](std::string& refusal) {
            // A large batch sorts and hashes a few hundred thousand rows: in
            // memory rather than in the server's temporary files.
            return takeImportLock(refusal) && write(lockLinkingWrite, {}) &&
                   write("SET LOCAL work_mem = '128MB'", {}) && write(kInsertFiles, files) &&
                   write(kInsertTags, tags) && write(kInsertBatchLinks, links);
        });
        if (!landed) return finishWrite();
        report.out("All files were successfully inserted.", WriteReport::Line::Landed);
    }
    // The lines of the file's steps, now that the batch is stored.
    if (plan.newTags.empty())
        report.out("No new tags to insert.");
    else
        report.out("Successfully inserted non-duplicate tags.", WriteReport::Line::Landed);
    if (plan.links.empty()) report.err("No valid intersections to insert");
    return finishWrite();
}

int PgStore::addTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths) {
    report.start();
    // Input that names nothing is refused before the catalogue is touched.
    if (typed.empty()) {
        report.fail("No tag to save: the text holds only commas and blanks.");
        return finishWrite();
    }
    if (filePaths.empty()) {
        report.fail("No file to tag: choose one or more files first.");
        return finishWrite();
    }
    const std::vector<std::string> locations = utf8List(filePaths);
    const std::vector<std::string> linking{arrayLiteral(locations), arrayLiteral(utf8List(typed))};
    bool someNew = false;
    bool lookedUp = false;
    std::map<std::string, std::string> fileUIDs;  // location -> key, of the chosen files found
    const bool landed = inTransaction("no tag was saved", [&](std::string& refusal) {
        fileUIDs.clear();
        lookedUp = false;
        long long added = 0;
        if (!write(lockLinkingWrite, {}) || !write(kInsertTags, {linking[1]}, &added)) return false;
        someNew = added > 0;
        PgResult found =
            execute("SELECT FileLocation, FileUID FROM Files WHERE FileLocation = ANY($1::text[])", {linking[0]});
        if (!succeeded(found)) {
            keepError(errorText(conn, found), sqlState(found));
            return false;
        }
        for (int row = 0; row < rowCount(found); ++row)
            fileUIDs[PQgetvalue(found.get(), row, 0)] = PQgetvalue(found.get(), row, 1);
        lookedUp = true;
        if (fileUIDs.empty()) {
            refusal = "None of the chosen files is in the catalogue; no tag was saved.";
            return false;
        }
        return write(kInsertTypedLinks, linking);
    });
    // The lines the file's look-ups give, file by file.
    if (lookedUp) {
        if (someNew)
            report.out("Successfully inserted non-duplicate tags.", WriteReport::Line::Landed);
        else
            report.out("No new tags to insert.");
        for (std::size_t i = 0; i < filePaths.size(); ++i) {
            report.out("UTF8File: " + locations[i]);
            const auto found = fileUIDs.find(locations[i]);
            if (found == fileUIDs.end()) {
                console::wideLine(console::Stream::Err, u"No file UID found for file: " + filePaths[i]);
                console::wideLine(console::Stream::Err, u"No FileUID found for file: " + filePaths[i]);
                continue;
            }
            report.wideOut(u"RowValue: " + utf8ToWide(found->second));
            report.wideOut(u"FileUID: " + utf8ToWide(found->second));
        }
    }
    return finishWrite();
}

int PgStore::removeFiles(const std::vector<long long>& fileUIDs) {
    report.start();
    std::vector<std::string> keys;
    keys.reserve(fileUIDs.size());
    for (const long long key : fileUIDs) keys.push_back(std::to_string(key));
    const std::vector<std::string> parameters{arrayLiteral(keys)};
    if (inTransaction("nothing was removed", [&](std::string&) {
            return write(lockRemoval, {}) &&
                   write("DELETE FROM FileTagIntersection WHERE FileUID = ANY($1::bigint[])", parameters) &&
                   (!fingerprintsKept ||
                    write("DELETE FROM FileFingerprints WHERE FileUID = ANY($1::bigint[])", parameters)) &&
                   write("DELETE FROM Files WHERE FileUID = ANY($1::bigint[])", parameters);
        }))
        report.out(removedFilesLine(fileUIDs.size()), WriteReport::Line::Landed);
    return finishWrite();
}

// ---- The lists' queries -----------------------------------------------------

std::vector<std::u16string> PgStore::getAllTags() {
    PgResult rows = read("Error preparing query for select: ",
                         "SELECT TagName FROM Tags WHERE TagName IS NOT NULL ORDER BY TagUID");
    return rows ? wideColumn(rows) : std::vector<std::u16string>();
}

void PgStore::readAllFiles(std::vector<FileEntry>& files) {
    PgResult rows =
        read("Error preparing query for select: ", "SELECT FileName, FileLocation FROM Files ORDER BY FileUID");
    if (rows) storeEntries(rows, files);
}

void PgStore::readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) {
    PgResult rows = read("Error preparing query for TagUIDs: ",
                         "SELECT FileName, FileLocation FROM Files f WHERE EXISTS (SELECT 1 FROM FileTagIntersection "
                         "i JOIN Tags t ON t.TagUID = i.TagUID WHERE i.FileUID = f.FileUID AND t.TagName = "
                         "ANY($1::text[])) ORDER BY FileUID",
                         {arrayLiteral(tagNames)});
    if (rows) storeEntries(rows, files);
}

std::vector<std::string> PgStore::getTagsForFile(const std::string& fileLocation) {
    std::vector<std::string> tags;
    PgResult file = read("Error preparing query for FileUIDs: ",
                         "SELECT FileUID FROM Files WHERE FileLocation = $1 ORDER BY FileUID LIMIT 1", {fileLocation});
    if (!file) return tags;
    if (rowCount(file) == 0) {
        console::err("No FileUID found for file: " + fileLocation);
        return tags;
    }
    PgResult rows = read("Error preparing query for TagUIDs: ",
                         "SELECT t.TagName FROM Tags t JOIN FileTagIntersection i ON i.TagUID = t.TagUID WHERE "
                         "i.FileUID = $1 ORDER BY t.TagUID",
                         {PQgetvalue(file.get(), 0, 0)});
    if (!rows) return tags;
    for (int row = 0; row < rowCount(rows); ++row) tags.emplace_back(cell(rows, row, 0));
    return tags;
}

std::vector<std::u16string> PgStore::getTagUIDsForNames(const std::vector<std::string>& tagNames) {
    PgResult rows =
        read("Error preparing query for FileUIDs: ",
             "SELECT TagUID FROM Tags WHERE TagName = ANY($1::text[]) ORDER BY TagUID", {arrayLiteral(tagNames)});
    return rows ? wideColumn(rows) : std::vector<std::u16string>();
}

std::u16string PgStore::getFileUID(const std::u16string& filePath) {
    const std::string location = wideToUtf8(filePath);
    PgResult rows = read("Error preparing query for select getFileUID: ",
                         "SELECT FileUID FROM Files WHERE FileLocation = $1 ORDER BY FileUID DESC LIMIT 1", {location});
    if (!rows) return {};
    if (rowCount(rows) == 0) {
        console::wideLine(console::Stream::Err, u"No file UID found for file: " + filePath);
        return {};
    }
    return utf8ToWide(PQgetvalue(rows.get(), 0, 0));
}

std::optional<std::vector<CataloguedFile>> PgStore::getCataloguedFiles() {
    PgResult rows =
        read("Failed to read the catalogue: ", "SELECT FileUID, FileName, FileLocation FROM Files ORDER BY FileUID");
    if (!rows) return std::nullopt;
    std::vector<CataloguedFile> files;
    files.reserve(rowCount(rows));
    for (int row = 0; row < rowCount(rows); ++row) {
        files.push_back(CataloguedFile{parseKey(PQgetvalue(rows.get(), row, 0)),
                                       FileEntry{std::string(cell(rows, row, 1)), std::string(cell(rows, row, 2))}});
    }
    return files;
}
