// The catalogue on a PostgreSQL server: connecting, secrets, the schema, and
// what a shared server must survive (concurrent desktops, lost clients and
// connections, roles without rights). The operations themselves run in the
// catalogue suites against both stores.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CatalogueFixture.h"
#include "PgTestServer.h"
#include "TestSupport.h"
#include "catalogue/PgConnection.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/PgCatalogueSchema.h"
#include "catalogue/PgStore.h"
#include "core/TextConversion.h"

namespace {

const char* kTestPassword = "dm-test-secret";  // tests/pg/test-server.sh gives it to dm_password

// Opens the catalogue (created when missing) as the server's superuser.
std::unique_ptr<PgStore> openedStore(const PgTestDatabase& database, const std::string& user = "dravenmoss") {
    auto store = std::make_unique<PgStore>();
    ConsoleCapture quiet;
    EXPECT_EQ(store->openOrCreate(database.conninfo(user)), kCatalogueDone) << store->lastOpenFailure();
    return store;
}

}  // namespace

TEST(PgSecrets, ConnectionTextsLoseTheirPasswords) {
    struct Case {
        std::string conninfo, password, secret, kept;
    };
    const std::vector<Case> cases = {
        {"host=db.example dbname=lib user=ann password=s3cr3t", "", "s3cr3t", "host=db.example dbname=lib user=ann"},
        {"host=db.example password = 'two words' dbname=lib", "", "two words", "dbname=lib"},
        {"postgresql://ann:pa%40ss@db.example:5433/lib?sslmode=require", "", "pa%40ss", "db.example:5433/lib"},
        {"postgresql://ann@db.example/lib?password=qwerty&sslmode=require", "", "qwerty", "sslmode=require"},
        {"host=db.example dbname=lib user=ann", "typed-secret", "typed-secret", "host=db.example dbname=lib"},
        // Text libpq cannot parse is still scrubbed (its error would echo it).
        {"host=db.example password=unparsed 'broken", "", "unparsed", "host=db.example"},
    };
    for (const auto& c : cases) {
        const std::string message = "failed near \"" + c.conninfo + "\" with " + c.secret;
        const std::string scrubbed = scrubSecrets(message, c.conninfo, c.password);
        EXPECT_EQ(scrubbed.find(c.secret), std::string::npos) << scrubbed;
        EXPECT_NE(scrubbed.find(c.kept), std::string::npos) << scrubbed;
        EXPECT_NE(scrubbed.find("********"), std::string::npos) << scrubbed;
    }
}

TEST(PgSecrets, TheRememberedConnectionTextKeepsAllButItsPassword) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"host=db.example dbname=lib user=ann password=s3cr3t", "host=db.example dbname=lib user=ann"},
        {"password = 'two \\' words' host=db.example passfile=/p", "host=db.example passfile=/p"},
        {"host=db.example PASSWORD=x dbname=lib password=y", "host=db.example dbname=lib"},
        {"postgresql://ann:pa%40ss@db.example:5433/lib?sslmode=require",
         "postgresql://ann@db.example:5433/lib?sslmode=require"},
        {"postgresql://ann@db.example/lib?password=qwerty&sslmode=require",
         "postgresql://ann@db.example/lib?sslmode=require"},
        {"postgresql://db.example/lib?sslmode=require&password=qwerty", "postgresql://db.example/lib?sslmode=require"},
        {"postgresql://ann@db.example/lib", "postgresql://ann@db.example/lib"},
        {"host=db.example user=mypassword", "host=db.example user=mypassword"},
    };
    for (const auto& [conninfo, kept] : cases) EXPECT_EQ(withoutPassword(conninfo), kept) << conninfo;
}

TEST(PgSecrets, ArrayLiteralsCarryAnyText) {
    EXPECT_EQ(arrayLiteral({}), "{}");
    EXPECT_EQ(arrayLiteral({"a,b", "q\"uote", "back\\slash", "{brace}", ""}),
              R"({"a,b","q\"uote","back\\slash","{brace}",""})");
}

TEST(PgStoreConnect, NewDatabaseGetsTheThreeTablesWithServerKeptUniqueness) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    PgStore store;
    ConsoleCapture console;
    ASSERT_EQ(store.openOrCreate(database.conninfo()), kCatalogueDone) << store.lastOpenFailure();
    EXPECT_EQ(console.out,
              "Files Table does not exist.\nTag Table does not exist, creating.\nFileTagIntersection Table does not "
              "exist.\n");
    EXPECT_EQ(store.displayName(), database.name() + "@" + database.host());

    // Text compares byte for byte, and the server refuses a second row of a
    // location, a tag name or a link whoever writes it.
    EXPECT_EQ(database.rows("SELECT table_name, column_name, collation_name FROM information_schema.columns WHERE "
                            "table_schema = 'public' AND data_type = 'text' ORDER BY table_name, column_name"),
              (PgRows{{"files", "filelocation", "C"}, {"files", "filename", "C"}, {"tags", "tagname", "C"}}));
    database.exec("INSERT INTO Files (FileName, FileLocation) VALUES ('a.stl', '/m/a.stl')");
    database.exec("INSERT INTO Tags (TagName) VALUES ('m'), ('M')");
    database.exec("INSERT INTO FileTagIntersection VALUES (1, 1)");
    for (const char* duplicate :
         {"INSERT INTO Files (FileName, FileLocation) VALUES ('b.stl', '/m/a.stl')",
          "INSERT INTO Tags (TagName) VALUES ('m')", "INSERT INTO FileTagIntersection VALUES (1, 1)"})
        EXPECT_TRUE(database.refuses(duplicate)) << duplicate;
    EXPECT_EQ(database.rows("SELECT count(*) FROM Files")[0][0], "1");
    EXPECT_EQ(database.rows("SELECT count(*) FROM Tags")[0][0], "2");
    EXPECT_EQ(database.rows("SELECT count(*) FROM FileTagIntersection")[0][0], "1");

    console.out.clear();
    PgStore again;
    ASSERT_EQ(again.openExisting(database.conninfo()), kCatalogueDone) << again.lastOpenFailure();
    EXPECT_EQ(console.out, "Files Table exists.\nTag Table exists.\nFileTagIntersection Table exists.\n");
}

TEST(PgStoreConnect, ADatabaseThatIsNoCatalogueIsRefusedAndLeftAlone) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase empty;
    PgStore store;
    ConsoleCapture console;
    EXPECT_EQ(store.openExisting(empty.conninfo()), kCatalogueFailed);
    EXPECT_NE(store.lastOpenFailure().find("holds no catalogue"), std::string::npos) << store.lastOpenFailure();
    EXPECT_EQ(empty.rows("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")[0][0], "0");

    PgTestDatabase foreign;
    foreign.exec("CREATE TABLE Files (id int, path text)");
    EXPECT_EQ(store.openOrCreate(foreign.conninfo()), kCatalogueFailed);
    EXPECT_NE(store.lastOpenFailure().find("not a catalogue's"), std::string::npos) << store.lastOpenFailure();
    EXPECT_NE(console.err.find(store.lastOpenFailure()), std::string::npos);
    EXPECT_EQ(foreign.rows("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"), (PgRows{{"files"}}));
    EXPECT_FALSE(store.isOpen());
}

namespace {

// The catalogue as the program made it before it wrote a marker.
void makeUnmarkedCatalogue(PgTestDatabase& database) {
    database.exec(
        "CREATE TABLE Files (FileUID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, FileName TEXT COLLATE "
        "\"C\", FileLocation TEXT COLLATE \"C\" UNIQUE)");
    database.exec(
        "CREATE TABLE Tags (TagUID BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, TagName TEXT COLLATE \"C\" "
        "UNIQUE)");
    database.exec(
        "CREATE TABLE FileTagIntersection (FileUID BIGINT NOT NULL, TagUID BIGINT NOT NULL, PRIMARY KEY (FileUID, "
        "TagUID))");
    database.exec("INSERT INTO Files (FileName, FileLocation) VALUES ('gear.stl', '/srv/gear.stl')");
    database.exec("INSERT INTO Tags (TagName) VALUES ('srv')");
    database.exec("INSERT INTO FileTagIntersection VALUES (1, 1)");
}

// Everything a database holds in its public schema: tables, columns, constraints and rows.
std::string everything(PgTestDatabase& database) {
    std::string all;
    for (const auto& row : database.rows(
             "SELECT c.relname || ' ' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod) FROM pg_class c "
             "JOIN pg_attribute a ON a.attrelid = c.oid WHERE c.relnamespace = 'public'::regnamespace AND a.attnum > "
             "0 UNION ALL SELECT conname || ' ' || pg_get_constraintdef(oid) FROM pg_constraint WHERE connamespace = "
             "'public'::regnamespace ORDER BY 1"))
        all += row[0] + "\n";
    for (const auto& table : database.rows("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"))
        for (const auto& row : database.rows("SELECT t::text FROM " + table[0] + " t ORDER BY 1"))
            all += table[0] + ": " + row[0] + "\n";
    return all;
}

}  // namespace

TEST(PgStoreConnect, OnlyCataloguesThisProgramMadeAreTakenAndOthersAreLeftExactlyAsTheyWere) {
    SKIP_WITHOUT_PG_SERVER();
    struct Case {
        const char* what;
        std::vector<std::string> sql;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"another program's tables of the catalogue's names, with more columns",
         {"CREATE TABLE Files (FileUID bigint PRIMARY KEY, FileName text, FileLocation text UNIQUE, owner text)",
          "CREATE TABLE Tags (TagUID bigint PRIMARY KEY, TagName text UNIQUE)",
          "CREATE TABLE FileTagIntersection (FileUID bigint, TagUID bigint, PRIMARY KEY (FileUID, TagUID))",
          "INSERT INTO Files VALUES (1, 'invoice-2023.pdf', '/srv/crm/invoice-2023.pdf', 'ann')"},
         "not a catalogue's"},
        {"a key of another type",
         {"CREATE TABLE Files (FileUID text PRIMARY KEY, FileName text COLLATE \"C\", FileLocation text COLLATE \"C\" "
          "UNIQUE)",
          "CREATE TABLE Tags (TagUID bigint PRIMARY KEY, TagName text COLLATE \"C\" UNIQUE)",
          "CREATE TABLE FileTagIntersection (FileUID bigint NOT NULL, TagUID bigint NOT NULL, PRIMARY KEY (FileUID, "
          "TagUID))",
          "INSERT INTO Files VALUES ('a', 'invoice-2023.pdf', '/srv/crm/invoice-2023.pdf')"},
         "not a catalogue's"},
        {"locations not kept unique",
         {"CREATE TABLE Files (FileUID bigint PRIMARY KEY, FileName text COLLATE \"C\", FileLocation text COLLATE "
          "\"C\")",
          "CREATE TABLE Tags (TagUID bigint PRIMARY KEY, TagName text COLLATE \"C\" UNIQUE)",
          "CREATE TABLE FileTagIntersection (FileUID bigint NOT NULL, TagUID bigint NOT NULL, PRIMARY KEY (FileUID, "
          "TagUID))"},
         "not a catalogue's"},
        {"one table of the three", {"CREATE TABLE Files (id int, path text)"}, "not a catalogue's"},
        {"a catalogue's tables beside another program's FileFingerprints",
         {"CREATE TABLE Files (FileUID bigint PRIMARY KEY, FileName text COLLATE \"C\", FileLocation text COLLATE "
          "\"C\" UNIQUE)",
          "CREATE TABLE Tags (TagUID bigint PRIMARY KEY, TagName text COLLATE \"C\" UNIQUE)",
          "CREATE TABLE FileTagIntersection (FileUID bigint NOT NULL, TagUID bigint NOT NULL, PRIMARY KEY (FileUID, "
          "TagUID))",
          "CREATE TABLE FileFingerprints (FileUID bigint PRIMARY KEY, Digest text)"},
         "filefingerprints that is not a catalogue's"},
        {"fingerprints without a catalogue",
         {"CREATE TABLE FileFingerprints (FileUID bigint PRIMARY KEY, Size bigint NOT NULL, ModifiedNs bigint NOT "
          "NULL, SampleHigh bigint NOT NULL, SampleLow bigint NOT NULL)"},
         "but no catalogue"},
        {"a marker of a newer version",
         {"CREATE TABLE DravenmossCatalogue (SchemaVersion INTEGER NOT NULL)",
          "INSERT INTO DravenmossCatalogue VALUES (" + std::to_string(kServerSchemaVersion + 1) + ")",
          "CREATE TABLE Files (x jsonb)"},
         "made by a newer version of the program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PgTestDatabase database;
        for (const std::string& sql : c.sql) database.exec(sql);
        const std::string before = everything(database);
        for (const bool create : {false, true}) {
            PgStore store;
            ConsoleCapture console;
            EXPECT_EQ(create ? store.openOrCreate(database.conninfo()) : store.openExisting(database.conninfo()),
                      kCatalogueFailed);
            EXPECT_NE(store.lastOpenFailure().find(c.why), std::string::npos) << store.lastOpenFailure();
            EXPECT_NE(console.err.find(store.lastOpenFailure()), std::string::npos);
            EXPECT_FALSE(store.isOpen());
        }
        EXPECT_EQ(everything(database), before);
    }
}

TEST(PgStoreConnect, ACatalogueWithItsFingerprintsIsRecognisedByEveryLaterOpen) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    ASSERT_TRUE(openedStore(database)->keepsFingerprints());
    database.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO dm_reader");
    for (const char* role : {"dravenmoss", "dm_reader"}) {
        SCOPED_TRACE(role);
        PgStore again;
        ConsoleCapture quiet;
        ASSERT_EQ(again.openExisting(database.conninfo(role)), kCatalogueDone) << again.lastOpenFailure();
        EXPECT_EQ(again.keepsFingerprints(), std::string(role) == "dravenmoss");
    }
}

TEST(PgStoreConnect, AnUnmarkedCatalogueIsUpgradedByItsOwnerAndUsedAsItIsByAReader) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    makeUnmarkedCatalogue(database);
    database.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO dm_reader");
    const std::string before = everything(database);
    {
        PgStore reader;
        ConsoleCapture console;
        ASSERT_EQ(reader.openExisting(database.conninfo("dm_reader")), kCatalogueDone) << reader.lastOpenFailure();
        EXPECT_EQ(reader.getAllTags(), std::vector<std::u16string>{u"srv"});
    }
    EXPECT_EQ(everything(database), before);

    PgStore owner;
    ConsoleCapture console;
    ASSERT_EQ(owner.openExisting(database.conninfo()), kCatalogueDone) << owner.lastOpenFailure();
    EXPECT_EQ(console.out,
              "Files Table exists.\nTag Table exists.\nFileTagIntersection Table exists.\nThe catalogue was upgraded "
              "to schema version 2: locations and tag names of any length are kept unique.\n");
    EXPECT_EQ(database.rows("SELECT SchemaVersion FROM DravenmossCatalogue"), (PgRows{{"2"}}));
    EXPECT_EQ(database.rows("SELECT FileUID, FileName, FileLocation FROM Files"),
              (PgRows{{"1", "gear.stl", "/srv/gear.stl"}}));
    EXPECT_EQ(database.rows("SELECT count(*) FROM FileTagIntersection"), (PgRows{{"1"}}));
    // Upgraded once: the next desktop finds the marker, and so does the reader.
    console.out.clear();
    for (const char* role : {"dravenmoss", "dm_reader"}) {
        PgStore again;
        ASSERT_EQ(again.openExisting(database.conninfo(role)), kCatalogueDone) << again.lastOpenFailure();
    }
    EXPECT_EQ(console.out,
              "Files Table exists.\nTag Table exists.\nFileTagIntersection Table exists.\n"
              "Files Table exists.\nTag Table exists.\nFileTagIntersection Table exists.\n");
    // The upgraded catalogue keeps a long location once, as a new one does.
    DatabaseCalls calls(std::make_unique<PgStore>());
    {
        ConsoleCapture quiet;
        ASSERT_EQ(calls.store().openExisting(database.conninfo()), kCatalogueDone);
    }
    calls.pathForm = platform::PathForm{u"", u'/'};
    std::u16string longPath = u"/srv/";
    for (unsigned i = 1; longPath.size() < 3000; ++i)
        longPath += static_cast<char16_t>(u'a' + (i * 2654435761u >> 20) % 26);
    longPath += u".stl";
    EXPECT_EQ(calls.importFiles({longPath, u"/srv/gear.stl"}), 0) << calls.lastWriteFailure();
    EXPECT_EQ(database.rows("SELECT count(*) FROM Files"), (PgRows{{"2"}}));
}

TEST(PgStoreConnect, ARefusedConnectionSaysWhyKeepsTheCatalogueInUseAndNoSecret) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    auto store = openedStore(database);
    database.exec("INSERT INTO Tags (TagName) VALUES ('kept')");
    database.exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO dm_password");

    struct Case {
        std::string conninfo, password, expected;
    };
    const std::vector<Case> cases = {
        {database.conninfo("dm_password"), "wrong-secret", "password authentication failed"},
        {database.conninfo("dm_password") + " password=inline-wrong", "", "password authentication failed"},
        {"host='" + database.host() + "' dbname=no_such_catalogue user=dravenmoss", "", "does not exist"},
        {"host=/nonexistent/socket/folder dbname=x user=dravenmoss password=never-shown", "", "No such file"},
        {"host=localhost port=notanumber password=bad-port-secret", "", "invalid"},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        store->setPassword(c.password);
        EXPECT_EQ(store->openOrCreate(c.conninfo), kCatalogueFailed) << c.conninfo;
        console.stop();
        const std::string failure = store->lastOpenFailure();
        EXPECT_NE(failure.find("Could not connect to the catalogue server: "), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
        for (const std::string secret : {"wrong-secret", "inline-wrong", "never-shown", "bad-port-secret"}) {
            EXPECT_EQ(failure.find(secret), std::string::npos) << failure;
            EXPECT_EQ((console.out + console.err).find(secret), std::string::npos) << console.err;
        }
        // The catalogue in use stays, and answers.
        EXPECT_TRUE(store->isOpen());
        EXPECT_EQ(store->getAllTags(), std::vector<std::u16string>{u"kept"});
    }
    EXPECT_EQ(database.rows("SELECT count(*) FROM Tags")[0][0], "1");

    store->setPassword(kTestPassword);
    ConsoleCapture console;
    ASSERT_EQ(store->openExisting(database.conninfo("dm_password")), kCatalogueDone) << store->lastOpenFailure();
    EXPECT_EQ(store->getAllTags(), std::vector<std::u16string>{u"kept"});
    EXPECT_EQ((console.out + console.err).find(kTestPassword), std::string::npos);
}

// ---- What a shared server must survive ----------------------------------------

namespace {

// A desktop on the server's catalogue: the catalogue operations over a
// PgStore, as "Connect to Catalogue Server…" sets them up.
std::unique_ptr<DatabaseCalls> desktopOn(const std::string& conninfo, const std::string& password = "") {
    auto store = std::make_unique<PgStore>();
    store->setPassword(password);
    ConsoleCapture quiet;
    EXPECT_EQ(store->openOrCreate(conninfo), kCatalogueDone) << store->lastOpenFailure();
    auto calls = std::make_unique<DatabaseCalls>(std::move(store));
    calls->pathForm = platform::PathForm{u"", u'/'};
    return calls;
}

std::vector<std::u16string> modelPaths(const std::string& folder, int count) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(utf8ToWide(folder + "/m" + std::to_string(i) + ".stl"));
    return paths;
}

std::vector<std::u16string> joined(std::vector<std::u16string> a, const std::vector<std::u16string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string count(PgTestDatabase& database, const std::string& sql) {
    const PgRows rows = database.rows(sql);
    return rows.empty() ? "" : rows[0][0];
}

// Links whose file or tag row is missing (the server declares no foreign keys).
std::string danglingLinks(PgTestDatabase& database) {
    return count(database,
                 "SELECT count(*) FROM FileTagIntersection i WHERE NOT EXISTS (SELECT 1 FROM Files f WHERE f.FileUID = "
                 "i.FileUID) OR NOT EXISTS (SELECT 1 FROM Tags t WHERE t.TagUID = i.TagUID)");
}

// A child process that imports the paths as a desktop of its own once the
// parent lets it go (with that busy timeout, when given); its exit status is
// the import's result.
pid_t importingChild(const std::string& conninfo, const std::vector<std::u16string>& paths, int startPipe,
                     int busyTimeoutMs = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        char go = 0;
        if (read(startPipe, &go, 1) != 1) _exit(90);
        ConsoleCapture quiet;
        auto calls = desktopOn(conninfo);
        if (busyTimeoutMs > 0) calls->setBusyTimeout(busyTimeoutMs);
        // _exit: the parent's connections, shared by fork, must not be closed from here.
        _exit(calls->importFiles(paths));
    }
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Two desktops importing their trees at one moment; both imports' results.
std::pair<int, int> importAtOnce(const std::string& conninfo, const std::vector<std::u16string>& treeA,
                                 const std::vector<std::u16string>& treeB, int busyTimeoutMs = 0) {
    int start[2];
    if (pipe(start) != 0) return {-1, -1};
    const pid_t a = importingChild(conninfo, treeA, start[0], busyTimeoutMs);
    const pid_t b = importingChild(conninfo, treeB, start[0], busyTimeoutMs);
    const bool started = write(start[1], "gg", 2) == 2;
    close(start[0]);
    close(start[1]);
    const std::pair<int, int> results{exitStatus(a), exitStatus(b)};
    return started ? results : std::pair<int, int>{-1, -1};
}

}  // namespace

TEST(PgStoreSharing, TwoDesktopsImportingOverlappingTreesAtOnceStoreEachFileOnce) {
    SKIP_WITHOUT_PG_SERVER();
    const auto common = modelPaths("/share/lib/common", 400);
    const auto treeA = joined(modelPaths("/share/lib/a", 300), common);
    const auto treeB = joined(modelPaths("/share/lib/b", 300), common);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PgTestDatabase database;
        desktopOn(database.conninfo());  // the tables, so both start from one catalogue
        EXPECT_EQ(importAtOnce(database.conninfo(), treeA, treeB), std::make_pair(0, 0));

        EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "1000");
        EXPECT_EQ(count(database, "SELECT count(DISTINCT FileLocation) FROM Files"), "1000");
        EXPECT_EQ(database.rows("SELECT TagName FROM Tags ORDER BY TagName"),
                  (PgRows{{"a"}, {"b"}, {"common"}, {"lib"}, {"share"}}));
        // Every file carries exactly its three folder tags.
        EXPECT_EQ(count(database, "SELECT count(*) FROM FileTagIntersection"), "3000");
        EXPECT_EQ(count(database,
                        "SELECT count(*) FROM Files f WHERE (SELECT count(*) FROM FileTagIntersection i JOIN Tags t ON "
                        "t.TagUID = i.TagUID WHERE i.FileUID = f.FileUID AND t.TagName IN ('share', 'lib', "
                        "split_part(f.FileLocation, '/', 4))) <> 3"),
                  "0");
        EXPECT_EQ(danglingLinks(database), "0");
    }
}

// Two desktops importing one tree: the second waits for the first's write
// (far longer than the busy timeout) instead of failing, then finds it stored.
TEST(PgStoreSharing, TwoImportsOfOneTreeAtOnceBothLandAndStoreEachFileOnce) {
    SKIP_WITHOUT_PG_SERVER();
    const auto tree = modelPaths("/share/one/tree", 20000);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PgTestDatabase database;
        desktopOn(database.conninfo());
        EXPECT_EQ(importAtOnce(database.conninfo(), tree, tree, 50), std::make_pair(0, 0));
        EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "20000");
        EXPECT_EQ(count(database, "SELECT count(DISTINCT FileLocation) FROM Files"), "20000");
        EXPECT_EQ(count(database, "SELECT count(*) FROM Tags"), "3");
        EXPECT_EQ(count(database, "SELECT count(*) FROM FileTagIntersection"), "60000");
    }
}

TEST(PgStoreSharing, AnImportWaitsForAnotherUpToItsLimitAndForAnyOtherLockOnlyTheBusyTimeout) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    auto calls = desktopOn(database.conninfo());
    calls->setBusyTimeout(100);
    PGconn* other = PQconnectdb(database.conninfo().c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);

    // Another import writing: waited for up to the limit, then refused with the reason.
    pgRows(other, "BEGIN");
    pgRows(other, "SELECT pg_advisory_xact_lock(" + std::to_string(PgStore::kImportLockKey) + ")");
    std::vector<bool> told;
    calls->setImportWait({1500, [&](bool waiting) { told.push_back(waiting); }});
    ConsoleCapture console;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(calls->importFiles(modelPaths("/share/waits", 3)), kCatalogueFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_NE(console.out.find("Waiting for another import to finish…"), std::string::npos) << console.out;
    EXPECT_NE(calls->lastWriteFailure().find("Another import into this catalogue was still storing after 1 s"),
              std::string::npos)
        << calls->lastWriteFailure();
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "0");

    // Once it has finished, the import stores what is new.
    pgRows(other, "COMMIT");
    EXPECT_EQ(calls->importFiles(modelPaths("/share/waits", 3)), kCatalogueDone) << calls->lastWriteFailure();
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "3");

    // Anything else holding the tables: the busy timeout, however long an import may wait.
    calls->setImportWait({-1, nullptr});
    pgRows(other, "BEGIN");
    pgRows(other, "LOCK TABLE Files IN EXCLUSIVE MODE");
    EXPECT_EQ(calls->importFiles(modelPaths("/share/later", 3)), kCatalogueFailed);
    EXPECT_NE(calls->lastWriteFailure().find("lock timeout"), std::string::npos) << calls->lastWriteFailure();
    pgRows(other, "ROLLBACK");
    PQfinish(other);
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "3");
}

// A location and a tag another desktop is storing at that moment, planned
// before it committed: the write waits for it and then skips both (the
// conflict clause meets the texts' hash constraints), linking to its rows.
TEST(PgStoreSharing, RowsAnotherDesktopIsStoringAreWaitedForAndSkipped) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    auto calls = desktopOn(database.conninfo());
    const std::string folder(3000, 'r');  // the folder is the new tag
    const std::u16string path = utf8ToWide("/" + folder + "/n.stl");
    const BatchPlan plan = calls->registerFoundFiles({path});
    PGconn* other = PQconnectdb(database.conninfo().c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    pgRows(other, "BEGIN");
    pgRows(other, "INSERT INTO Tags (TagName) VALUES ('" + folder + "')");
    pgRows(other, "INSERT INTO Files (FileName, FileLocation) VALUES ('n.stl', '" + wideToUtf8(path) + "')");
    std::thread committer([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pgRows(other, "COMMIT");
    });
    {
        ConsoleCapture quiet;
        EXPECT_EQ(calls->processPendingFiles(plan), 0) << calls->lastWriteFailure();
    }
    committer.join();
    PQfinish(other);
    EXPECT_EQ(database.rows("SELECT FileUID, FileName FROM Files"), (PgRows{{"1", "n.stl"}}));
    EXPECT_EQ(database.rows("SELECT TagUID FROM Tags"), (PgRows{{"1"}}));
    EXPECT_EQ(database.rows("SELECT FileUID, TagUID FROM FileTagIntersection"), (PgRows{{"1", "1"}}));
}

TEST(PgStoreSharing, AClientKilledMidImportLeavesItsBatchAbsentAndTheServerWhole) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    auto calls = desktopOn(database.conninfo());
    ASSERT_EQ(calls->importFiles(modelPaths("/share/before", 3)), 0);

    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const pid_t child = importingChild(database.conninfo(), modelPaths("/share/big/folder", 200000), start[0]);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    // Killed once its transaction is under way on the server.
    bool inTransaction = false;
    for (int i = 0; i < 4000 && !inTransaction; ++i) {
        inTransaction = count(database,
                              "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                              "application_name = 'dravenmoss' AND xact_start IS NOT NULL AND query LIKE "
                              "'INSERT%'") == "1";
        if (!inTransaction) usleep(5000);
    }
    ASSERT_TRUE(inTransaction) << "the child's import never reached the server";
    kill(child, SIGKILL);
    EXPECT_EQ(exitStatus(child), -SIGKILL);
    close(start[0]);
    close(start[1]);
    // The server ends the dead client's session and rolls its batch back.
    for (int i = 0; i < 2000 && count(database,
                                      "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                      "current_database() AND application_name = 'dravenmoss' AND "
                                      "xact_start IS NOT NULL") != "0";
         ++i)
        usleep(5000);

    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "3");
    EXPECT_EQ(database.rows("SELECT TagName FROM Tags ORDER BY TagUID"), (PgRows{{"share"}, {"before"}}));
    EXPECT_EQ(count(database, "SELECT count(*) FROM FileTagIntersection"), "6");
    EXPECT_EQ(danglingLinks(database), "0");
    // And it takes the next import as if nothing had happened.
    ASSERT_EQ(calls->importFiles(modelPaths("/share/after", 2)), 0);
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "5");
    EXPECT_EQ(calls->getAllTags(), (std::vector<std::u16string>{u"share", u"before", u"after"}));
}

TEST(PgStoreSharing, AServerRestartedDuringASessionGivesAClearErrorAndTheNextActionReconnects) {
    SKIP_WITHOUT_PG_SERVER();
    PrivateServer server;
    auto calls = desktopOn(server.conninfo());
    ASSERT_EQ(calls->importFiles(modelPaths("/share/first", 2)), 0);

    // Restarted while the import's write is under way (a batch large enough
    // for the server to be still at work when the hook is first polled): it
    // fails, saying so, and stores nothing.
    const auto second = modelPaths("/share/second", 20000);
    const BatchPlan plan = calls->registerFoundFiles(second);
    bool restarted = false;
    calls->whileBusy([&] {
        if (!restarted) restarted = server.script("restart") == 0;
        return false;
    });
    ConsoleCapture console;
    EXPECT_NE(calls->processPendingFiles(plan), 0);
    calls->whileBusy({});
    ASSERT_TRUE(restarted);
    EXPECT_NE(calls->lastWriteFailure().find("The connection to the catalogue server was lost"), std::string::npos)
        << calls->lastWriteFailure();
    EXPECT_NE(calls->lastWriteFailure().find("The next action connects again."), std::string::npos);

    EXPECT_EQ(calls->getAllFiles().size(), 2u);
    EXPECT_EQ(calls->importFiles(second), 0) << calls->lastWriteFailure();
    EXPECT_NE(console.out.find("Connected again to the catalogue server"), std::string::npos) << console.out;
    EXPECT_EQ(calls->getAllFiles().size(), 20002u);

    // A restart between two actions: a read is simply asked again.
    ASSERT_EQ(server.script("restart"), 0);
    EXPECT_EQ(calls->getAllFiles().size(), 20002u);
    EXPECT_EQ(calls->getAllTags(), (std::vector<std::u16string>{u"share", u"first", u"second"}));

    // A server that stays down: each action says so, and keeps the list given.
    ASSERT_EQ(server.script("stop"), 0);
    std::vector<FileEntry> shown = {FileEntry{"kept.stl", "/kept.stl"}};
    calls->readAllFiles(shown);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_NE(calls->importFiles(modelPaths("/share/third", 1)), 0);
    EXPECT_NE(calls->lastWriteFailure().find("cannot be reached"), std::string::npos) << calls->lastWriteFailure();
}

TEST(PgStoreSharing, ARoleWithoutWritePermissionFailsTheImportWhole) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    desktopOn(database.conninfo())->importFiles(modelPaths("/share/old", 1));
    database.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO dm_reader");

    auto reader = desktopOn(database.conninfo("dm_reader"));
    EXPECT_EQ(reader->getAllFiles().size(), 1u);
    ConsoleCapture console;
    EXPECT_NE(reader->importFiles(modelPaths("/share/new/folder", 5)), 0);
    EXPECT_NE(reader->lastWriteFailure().find("may not change the catalogue"), std::string::npos)
        << reader->lastWriteFailure();
    EXPECT_NE(reader->addTagsToFiles(u"red", {u"/share/old/m0.stl"}), 0);
    EXPECT_NE(reader->lastWriteFailure().find("may not change the catalogue"), std::string::npos);
    EXPECT_EQ(console.out.find("successfully"), std::string::npos) << console.out;
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "1");
    EXPECT_EQ(count(database, "SELECT count(*) FROM Tags"), "2");
    EXPECT_EQ(count(database, "SELECT count(*) FROM FileTagIntersection"), "2");
}

TEST(PgStoreSharing, AWrongPasswordOrDatabaseStoresNothing) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    desktopOn(database.conninfo());
    database.exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO dm_password");
    for (const auto& [conninfo, password] : std::vector<std::pair<std::string, std::string>>{
             {database.conninfo("dm_password"), "not-the-password"},
             {"host='" + database.host() + "' dbname=" + database.name() + "_missing user=dravenmoss", ""}}) {
        PgStore store;
        store.setPassword(password);
        ConsoleCapture console;
        EXPECT_EQ(store.openOrCreate(conninfo), kCatalogueFailed);
        EXPECT_FALSE(store.isOpen());
        DatabaseCalls calls(std::make_unique<PgStore>());
        EXPECT_NE(calls.importFiles(modelPaths("/share/x", 2)), 0);
        EXPECT_EQ((console.out + console.err).find("not-the-password"), std::string::npos);
    }
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "0");
    EXPECT_EQ(database.rows("SELECT 1 FROM pg_database WHERE datname = '" + database.name() + "_missing'"), PgRows{});
}

TEST(PgStoreSuites, TheCatalogueSuitesRunOnTheServerToo) {
    SKIP_WITHOUT_PG_SERVER();
    // With the server started, none of the suites' cases skip.
    std::vector<std::string> available;
    for (const StoreAdapter* adapter : storeAdapters())
        if (adapter->available()) available.push_back(adapter->name());
    EXPECT_EQ(available, (std::vector<std::string>{"Sqlite", "Postgres"}));
}

TEST(PgStoreSharing, AWriteCancelledFromTheWindowStoresNothingAndTheConnectionGoesOn) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    auto calls = desktopOn(database.conninfo());
    // Large enough for the server to be at work when the hook is polled.
    const BatchPlan plan = calls->registerFoundFiles(modelPaths("/share/big", 20000));
    int polls = 0;
    calls->whileBusy([&] {
        ++polls;
        return true;  // Cancel, at the first poll
    });
    ConsoleCapture console;
    EXPECT_NE(calls->processPendingFiles(plan), 0);
    calls->whileBusy({});
    EXPECT_GT(polls, 0);
    EXPECT_NE(calls->lastWriteFailure().find("cancelled; nothing of this import was stored"), std::string::npos)
        << calls->lastWriteFailure();
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "0");
    EXPECT_EQ(count(database, "SELECT count(*) FROM Tags"), "0");

    EXPECT_EQ(calls->importFiles(modelPaths("/share/small", 2)), 0) << calls->lastWriteFailure();
    EXPECT_EQ(count(database, "SELECT count(*) FROM Files"), "2");
}
