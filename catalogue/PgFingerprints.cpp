// The server store's fingerprints: their table, made at an open when the role
// may, and its reading and writing.
#include <libpq-fe.h>

#include <string>

#include "catalogue/PgConnection.h"
#include "catalogue/PgStore.h"

namespace {

// Stored as signed 64-bit integers, bit for bit.
std::string storedText(std::uint64_t value) {
    return std::to_string(static_cast<long long>(value));
}

std::uint64_t fromStored(const char* text) {
    return static_cast<std::uint64_t>(parseKey(text));
}

}  // namespace

bool PgStore::prepareFingerprints(pg_conn* candidate) {
    // Asked first, so an existing table costs neither a lock nor a notice.
    PgResult found = runStatement(candidate, "SELECT to_regclass('filefingerprints') IS NOT NULL");
    if (!succeeded(found) || PQntuples(found.get()) != 1) return false;
    if (std::string(PQgetvalue(found.get(), 0, 0)) != "t") {
        PgResult made = runStatement(candidate,
                                     "CREATE TABLE IF NOT EXISTS FileFingerprints (FileUID BIGINT PRIMARY KEY, "
                                     "Size BIGINT NOT NULL, ModifiedNs BIGINT NOT NULL, SampleHigh BIGINT NOT NULL, "
                                     "SampleLow BIGINT NOT NULL)");
        if (!succeeded(made)) return false;
    }
    PgResult writable =
        runStatement(candidate, "SELECT has_table_privilege('filefingerprints', 'INSERT, UPDATE, DELETE')");
    return succeeded(writable) && PQntuples(writable.get()) == 1 &&
           std::string(PQgetvalue(writable.get(), 0, 0)) == "t";
}

bool PgStore::readFingerprints(const std::function<void(long long, const Fingerprint&)>& onRow) {
    if (!fingerprintsKept) return true;
    Result rows = read("Error reading fingerprints: ",
                       "SELECT FileUID, Size, ModifiedNs, SampleHigh, SampleLow FROM FileFingerprints");
    if (!rows) return false;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        Fingerprint fingerprint;
        fingerprint.size = fromStored(PQgetvalue(rows.get(), row, 1));
        fingerprint.modifiedNs = parseKey(PQgetvalue(rows.get(), row, 2));
        fingerprint.sample = {fromStored(PQgetvalue(rows.get(), row, 3)), fromStored(PQgetvalue(rows.get(), row, 4))};
        onRow(parseKey(PQgetvalue(rows.get(), row, 0)), fingerprint);
    }
    return true;
}

int PgStore::storeFingerprints(const std::vector<std::pair<long long, Fingerprint>>& fingerprints) {
    report.start();
    // One statement for the whole list: the columns as arrays, unnested.
    std::vector<std::string> keys, sizes, times, highs, lows;
    for (const auto& [fileUID, fingerprint] : fingerprints) {
        keys.push_back(std::to_string(fileUID));
        sizes.push_back(storedText(fingerprint.size));
        times.push_back(std::to_string(fingerprint.modifiedNs));
        highs.push_back(storedText(fingerprint.sample.high));
        lows.push_back(storedText(fingerprint.sample.low));
    }
    const std::vector<std::string> parameters{arrayLiteral(keys), arrayLiteral(sizes), arrayLiteral(times),
                                              arrayLiteral(highs), arrayLiteral(lows)};
    inTransaction("the fingerprints are kept for this session only", [&](std::string&) {
        return write(
            "INSERT INTO FileFingerprints (FileUID, Size, ModifiedNs, SampleHigh, SampleLow) "
            "SELECT * FROM unnest($1::bigint[], $2::bigint[], $3::bigint[], $4::bigint[], $5::bigint[]) AS "
            "u(k, s, m, h, l) WHERE EXISTS (SELECT 1 FROM Files WHERE FileUID = u.k) "
            "ON CONFLICT (FileUID) DO UPDATE SET Size = EXCLUDED.Size, ModifiedNs = EXCLUDED.ModifiedNs, "
            "SampleHigh = EXCLUDED.SampleHigh, SampleLow = EXCLUDED.SampleLow",
            parameters);
    });
    return finishWrite();
}
