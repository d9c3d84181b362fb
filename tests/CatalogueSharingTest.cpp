// A catalogue shared with another connection that reads it: a writer waits
// for a brief reader, and a write that cannot wait long enough is lost whole,
// said so, and leaves the connection ready for the next one. The file's own
// locks: SQLite only.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "CatalogueFixture.h"
#include "core/TextConversion.h"

namespace {

class CatalogueSharing : public SqliteCatalogueTest {
protected:
    CatalogueSharing() { calls.pathForm = platform::PathForm{u"", u'/'}; }

    // importFiles; the result, the console in `console`.
    int importBatch(const std::vector<std::u16string>& paths) {
        ConsoleCapture capture;
        const int result = calls.importFiles(paths);
        capture.stop();
        console = {capture.out, capture.err};
        return result;
    }

    sqlite3* secondConnection() {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(dir.str("catalogue.db").c_str(), &other), SQLITE_OK);
        return other;
    }

    // What another program finds in the file.
    Rows storedInFile(const std::string& sql) {
        sqlite3* other = secondConnection();
        const Rows rows = queryRows(other, sql);
        sqlite3_close(other);
        return rows;
    }

    // Runs `hold` (a lock-taking statement) on a connection of another thread
    // and keeps it for `milliseconds`; returns once the lock is held.
    std::future<void> holdFor(const char* hold, int milliseconds) {
        std::promise<void> held;
        std::future<void> heldNow = held.get_future();
        std::future<void> done =
            std::async(std::launch::async, [this, hold, milliseconds, held = std::move(held)]() mutable {
                sqlite3* other = secondConnection();
                execSql(other, hold);
                held.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                execSql(other, "COMMIT");
                sqlite3_close(other);
            });
        heldNow.wait();
        return done;
    }

    Console console;
};

constexpr const char* kLocked =
    "The catalogue is locked by another program; nothing of this import was stored. Try again when it is free.";

}  // namespace

TEST_F(CatalogueSharing, ACommitRefusedForAReaderStoresNothingAndLaterImportsLand) {
    calls.setBusyTimeout(100);  // the reader below stays longer than this
    ASSERT_EQ(importBatch({u"/lib/a/a.stl"}), 0);

    sqlite3* reader = secondConnection();
    execSql(reader, "BEGIN; SELECT COUNT(*) FROM Files;");
    EXPECT_EQ(importBatch({u"/lib/b/b.stl"}), 1);
    EXPECT_EQ(console.out, "");  // no success line for a batch that was not stored
    EXPECT_EQ(console.err,
              std::string("Failed to commit transaction importBatch: database is locked\n") + kLocked + "\n");
    EXPECT_EQ(calls.lastWriteFailure(), kLocked);
    EXPECT_TRUE(adapter.idle(calls));
    execSql(reader, "COMMIT");
    sqlite3_close(reader);

    EXPECT_EQ(importBatch({u"/lib/c/c.stl"}), 0);
    EXPECT_EQ(console.out, "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n");
    EXPECT_EQ(calls.lastWriteFailure(), "");
    calls.closeConnection();  // what was reported stored must be in the file after the session
    EXPECT_EQ(storedInFile("SELECT FileLocation FROM Files ORDER BY FileUID"),
              (Rows{{"/lib/a/a.stl"}, {"/lib/c/c.stl"}}));
    EXPECT_EQ(storedInFile("SELECT TagName FROM Tags ORDER BY TagUID"), (Rows{{"lib"}, {"a"}, {"c"}}));
    EXPECT_EQ(storedInFile("SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY rowid"),
              (Rows{{"1", "1"}, {"1", "2"}, {"2", "1"}, {"2", "3"}}));
}

TEST_F(CatalogueSharing, AWriterWaitsForABriefReaderOrWriter) {
    // The default busy timeout outlasts a reader of a moment, and another
    // program's short write.
    for (const char* hold : {"BEGIN; SELECT COUNT(*) FROM Tags;",
                             "BEGIN IMMEDIATE; INSERT INTO Tags (TagName) "
                             "VALUES ('theirs');"}) {
        SCOPED_TRACE(hold);
        const std::string folder = std::string("/lib/") + (hold[5] == ';' ? "read" : "write");
        auto other = holdFor(hold, 300);
        EXPECT_EQ(importBatch({utf8ToWide(folder + "/m.stl")}), 0) << console.err;
        other.get();
        EXPECT_EQ(console.err, "");
        EXPECT_EQ(storedInFile("SELECT COUNT(*) FROM Files WHERE FileLocation = '" + folder + "/m.stl'"),
                  (Rows{{"1"}}));
    }
    EXPECT_EQ(storedInFile("SELECT COUNT(*) FROM Tags WHERE TagName = 'theirs'"), (Rows{{"1"}}));
}

TEST_F(CatalogueSharing, OpeningWaitsForAnotherProgramsWrite) {
    calls.closeConnection();
    auto other = holdFor("BEGIN EXCLUSIVE; INSERT INTO Tags (TagName) VALUES ('theirs');", 300);
    ConsoleCapture quiet;
    EXPECT_EQ(calls.openConnection(dir.str("catalogue.db").c_str()), 0);
    quiet.stop();
    other.get();
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(calls.getAllTags(), std::vector<std::u16string>{u"theirs"});
}

TEST_F(CatalogueSharing, ALockLongerThanTheTimeoutFailsTheOpenAndKeepsTheCatalogueInUse) {
    calls.setBusyTimeout(50);
    sqlite3* const inUse = db();
    auto other = holdFor("BEGIN EXCLUSIVE; INSERT INTO Tags (TagName) VALUES ('theirs');", 500);
    ConsoleCapture console;
    EXPECT_EQ(calls.openConnection(dir.str("catalogue.db").c_str()), 1);
    console.stop();
    other.get();
    EXPECT_EQ(console.err, "Error opening SQLite3 database: database is locked\n");
    EXPECT_EQ(calls.lastOpenFailure(), "The file " + dir.str("catalogue.db") +
                                           " is locked by another program; try again when it is free. The catalogue "
                                           "in use stays open.");
    EXPECT_EQ(db(), inUse);
}

TEST_F(CatalogueSharing, AFolderImportedByAnotherProgramMeanwhileIsStoredOnce) {
    // Both programs read the catalogue before either writes: the second to
    // write must see the first one's rows inside its own write.
    DatabaseCalls other;
    other.pathForm = calls.pathForm;
    {
        ConsoleCapture quiet;
        ASSERT_EQ(other.openConnection(dir.str("catalogue.db").c_str()), 0);
        const BatchPlan ours = calls.registerFoundFiles({u"/lib/x/a.stl", u"/lib/x/b.stl"});
        const BatchPlan theirs = other.registerFoundFiles({u"/lib/x/a.stl", u"/lib/y/c.stl"});
        ASSERT_EQ(other.processPendingFiles(theirs), 0);
        ASSERT_EQ(calls.processPendingFiles(ours), 0);
    }
    EXPECT_EQ(storedInFile("SELECT FileLocation, COUNT(*) FROM Files GROUP BY FileLocation ORDER BY 1"),
              (Rows{{"/lib/x/a.stl", "1"}, {"/lib/x/b.stl", "1"}, {"/lib/y/c.stl", "1"}}));
    EXPECT_EQ(storedInFile("SELECT f.FileLocation, t.TagName FROM FileTagIntersection i JOIN Files f USING (FileUID) "
                           "JOIN Tags t USING (TagUID) WHERE t.TagName IN ('x', 'y') ORDER BY 1"),
              (Rows{{"/lib/x/a.stl", "x"}, {"/lib/x/b.stl", "x"}, {"/lib/y/c.stl", "y"}}));
}
