// The catalogue on a PostgreSQL server: connecting, secrets, the schema, and
// what a shared server must survive (concurrent desktops, lost clients and
// connections, roles without rights). The operations themselves run in the
// catalogue suites against both stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PgTestServer.h"
#include "TestSupport.h"
#include "catalogue/PgConnection.h"
#include "catalogue/PgStore.h"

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
