/*
 * Checks what the catalogue's read queries and removeFiles return and print, mostly against three
 * files and two tags whose ids are known. QueriesOn lays those rows over the base fixture it is
 * given, so the same data serves the parameterised suites and the tests that need SQLite itself.
 * Tests add rows through exec, then call into calls and compare whole lists, so both the order of
 * results and the ids counted from the inserts matter. Where console text is checked, a capture
 * starts before the calls and is stopped before its text is read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CatalogueFixture.h"

namespace {

// Tags red (1) and blue (2); a carries red, b red and blue, c blue.
template <typename Base>
class QueriesOn : public Base {
protected:
    // Links are written as bare numbers (file, tag), so this relies on an empty catalogue that
    // numbers files and tags from 1. For b the blue link goes in before the red one; a query that
    // returned links as inserted would give its tags the other way round from what the tests
    // expect.
    QueriesOn() {
        // Base is a template parameter, so its members are found only through this->.
        this->exec(
            "INSERT INTO Files (FileName, FileLocation) VALUES ('a.stl', '/m/a.stl'), ('b.stl', '/m/b.stl'), "
            "('c.obj', '/n/c.obj');"
            "INSERT INTO Tags (TagName) VALUES ('red'), ('blue');"
            "INSERT INTO FileTagIntersection VALUES (1, 1), (2, 2), (2, 1), (3, 2);");
    }

    // These repeat the inserted rows and must change with them, since results are compared with
    // them as whole entries.
    const FileEntry a{"a.stl", "/m/a.stl"};
    const FileEntry b{"b.stl", "/m/b.stl"};
    const FileEntry c{"c.obj", "/n/c.obj"};
};

using CatalogueQueries = QueriesOn<CatalogueTest>;
// What only the SQLite file shows: its parameter limit and query plans, its
// engine's texts, last_insert_rowid.
using SqliteCatalogueQueries = QueriesOn<SqliteCatalogueTest>;

using Files = std::vector<FileEntry>;
using Names = std::vector<std::string>;
using WideList = std::vector<std::u16string>;

// The comparison is between vectors, so files must be in the expected order, not just present.
struct FilesByTagsCase {
    Names tags;
    Files files;
};

// What getFilesByTags gives for the fixture's files.
std::vector<FilesByTagsCase> filesByTagsCases(const FileEntry& a, const FileEntry& b, const FileEntry& c) {
    // One matching tag is enough, and b, which carries both, is listed once for red and blue.
    // Unknown names are passed over, an empty list selects nothing, and the match is
    // case-sensitive: Red does not find red.
    return {
        {{"red", "blue"}, {a, b, c}},
        {{"red"}, {a, b}},
        {{"gone", "blue"}, {b, c}},
        {{"gone"}, {}},
        {{}, {}},
        {{"Red"}, {}},
    };
}

}  // namespace

// TEST_P bodies run only for suites instantiated here, so a new parameterised suite needs its own
// line; the TEST_F ones need none.
INSTANTIATE_CATALOGUE_SUITE(CatalogueTest);
INSTANTIATE_CATALOGUE_SUITE(CatalogueQueries);

TEST_P(CatalogueTest, EmptyCatalogueGivesEmptyListsSilently) {
    ConsoleCapture console;
    EXPECT_TRUE(calls.getAllTags().empty());
    EXPECT_TRUE(calls.getAllFiles().empty());
    EXPECT_TRUE(calls.getFilesByTags({"red"}).empty());
    EXPECT_TRUE(calls.getTagUIDsForNames({"red"}).empty());
    console.stop();
    EXPECT_EQ(console.out + console.err, "");
}

TEST_P(CatalogueQueries, FilesByTagsListsEachCarrierOnce) {
    for (const auto& k : filesByTagsCases(a, b, c)) EXPECT_EQ(calls.getFilesByTags(k.tags), k.files) << k.tags.size();
}

TEST_F(SqliteCatalogueQueries, FilesByTagsInOneNameStatementsGivesTheSame) {
    // With one parameter per statement, red and blue can't share a query. b then matches in two
    // separate results and must still appear once, in the same order.
    limitParameters(1);
    for (const auto& k : filesByTagsCases(a, b, c)) EXPECT_EQ(calls.getFilesByTags(k.tags), k.files) << k.tags.size();
}

TEST_P(CatalogueQueries, AllFilesAndTagsComeAsStored) {
    // The NULL name takes id 5 but is left out of the tag list, which is why 模型 has id 6 below.
    exec("INSERT INTO Tags (TagName) VALUES ('Bob''s'), ('Grüße'), (NULL), ('模型');");
    EXPECT_EQ(calls.getAllFiles(), (Files{a, b, c}));
    EXPECT_EQ(calls.getAllTags(), (WideList{u"red", u"blue", u"Bob's", u"Grüße", u"模型"}));
    // Ids come back ascending, not in the order asked; the repeated Bob's counts once and the
    // unknown name adds nothing.
    EXPECT_EQ(calls.getTagUIDsForNames({"模型", "Bob's", "red", "Bob's", "nope"}), (WideList{u"1", u"3", u"6"}));
}

TEST_P(CatalogueQueries, TagsForFileFollowTheClickedLocation) {
    // Two cube.stl; only the one catalogued first carries tags.
    exec(
        "INSERT INTO Files (FileName, FileLocation) VALUES ('cube.stl', '/p/cube.stl'), ('cube.stl', '/q/cube.stl');"
        "INSERT INTO FileTagIntersection VALUES (4, 2), (4, 1);");
    // The two cube.stl files get ids 4 and 5 and differ only in location, so a lookup by name
    // could not tell them apart.
    EXPECT_EQ(calls.getTagsForFile("/p/cube.stl"), (Names{"red", "blue"}));
    EXPECT_EQ(calls.getTagsForFile("/q/cube.stl"), Names{});
    EXPECT_EQ(calls.getTagsForFile("/m/b.stl"), (Names{"red", "blue"}));

    ConsoleCapture console;
    // An unknown location gives the same empty list as a file without tags; the message on the
    // error stream tells them apart.
    EXPECT_EQ(calls.getTagsForFile("/m/none.stl"), Names{});
    console.stop();
    EXPECT_EQ(console.err, "No FileUID found for file: /m/none.stl\n");
}

TEST_F(SqliteCatalogueQueries, ChunkedListsGiveWhatOneStatementGives) {
    // Seven more red files and five more tags on a, with two parameters per statement.
    for (int i = 0; i < 7; ++i) {
        // last_insert_rowid() is the id of the file inserted just before, so the link must follow
        // directly on the same connection.
        exec("INSERT INTO Files (FileName, FileLocation) VALUES ('r" + std::to_string(i) + "', '/r/" +
             std::to_string(i) +
             "');"
             "INSERT INTO FileTagIntersection VALUES (last_insert_rowid(), 1);");
    }
    for (int i = 0; i < 5; ++i) {
        exec("INSERT INTO Tags (TagName) VALUES ('t" + std::to_string(i) +
             "');"
             "INSERT INTO FileTagIntersection VALUES (1, last_insert_rowid());");
    }
    // These answers are taken before the limit is lowered and serve as the reference for the
    // chunked calls. Nine files are a, b and the seven new ones.
    const Files redFiles = calls.getFilesByTags({"red"});
    const Names tagsOfA = calls.getTagsForFile("/m/a.stl");
    // t4 stands first and last, so under the limit of two its copies would land in different
    // chunks unless duplicates are dropped across the whole list. Eight names give seven ids.
    const WideList uids = calls.getTagUIDsForNames({"t4", "t3", "t2", "t1", "t0", "blue", "red", "t4"});
    ASSERT_EQ(redFiles.size(), 9u);
    EXPECT_EQ(tagsOfA, (Names{"red", "t0", "t1", "t2", "t3", "t4"}));
    EXPECT_EQ(uids, (WideList{u"1", u"2", u"3", u"4", u"5", u"6", u"7"}));

    limitParameters(2);
    EXPECT_EQ(calls.getFilesByTags({"red"}), redFiles);
    EXPECT_EQ(calls.getTagsForFile("/m/a.stl"), tagsOfA);
    EXPECT_EQ(calls.getTagUIDsForNames({"t4", "t3", "t2", "t1", "t0", "blue", "red", "t4"}), uids);
}

TEST_F(SqliteCatalogueQueries, WithoutConnectionEachQueryReportsAndReturnsNothing) {
    calls.closeConnection();
    struct Case {
        const char* line;
        std::function<bool()> empty;
    };
    // SQLite answers "out of memory" when asked for the error of a null connection, so this text
    // means no connection here, not a shortage of memory.
    const Case cases[] = {
        {"Error preparing query for select: out of memory\n", [&] { return calls.getAllTags().empty(); }},
        {"Error preparing query for select: out of memory\n", [&] { return calls.getAllFiles().empty(); }},
        {"Error preparing query for TagUIDs: out of memory\n", [&] { return calls.getFilesByTags({"red"}).empty(); }},
        {"Error preparing query for FileUIDs: out of memory\n",
         [&] { return calls.getTagsForFile("/m/a.stl").empty(); }},
        {"Error preparing query for FileUIDs: out of memory\n",
         [&] { return calls.getTagUIDsForNames({"red"}).empty(); }},
    };
    for (const auto& k : cases) {
        ConsoleCapture console;
        // This runs the query: empty is the stored function, not a container check.
        const bool empty = k.empty();
        console.stop();
        EXPECT_TRUE(empty) << k.line;
        EXPECT_EQ(console.err, k.line);
        EXPECT_EQ(console.out, "");
    }
}

TEST_F(SqliteCatalogueTest, AFailedQueryKeepsTheConnection) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    import({u"/lib/a.stl"});
    // Kept to show at the end that no failure made the catalogue reopen.
    sqlite3* const connection = db();
    ConsoleCapture console;
    // Renaming a table makes preparing a query on it fail while the connection itself stays good.
    exec("ALTER TABLE Files RENAME TO Gone");
    EXPECT_TRUE(calls.getAllFiles().empty());
    EXPECT_TRUE(calls.getFileUID(u"/lib/a.stl").empty());
    // Files comes back before Tags goes, so the errors that follow stem from Tags alone.
    exec("ALTER TABLE Gone RENAME TO Files; ALTER TABLE Tags RENAME TO Lost");
    EXPECT_TRUE(calls.getAllTags().empty());
    EXPECT_EQ(calls.importFiles({u"/red/b.stl"}), 1);
    exec("ALTER TABLE Lost RENAME TO Tags");
    console.stop();
    EXPECT_EQ(console.err,
              "Error preparing query for select: no such table: Files\n"
              "Error preparing query for select getFileUID: no such table: Files\n"
              "Error preparing query for select: no such table: Tags\n"
              "Error preparing query selectTagCheck for select: no such table: Tags\n"
              "The catalogue could not be read, so new files could not be told from those it holds; nothing of "
              "this import was stored. Try again.\n");
    // Still the same connection, and still working.
    EXPECT_EQ(db(), connection);
    // One file and the single tag lib show that the failed import of /red/b.stl left neither its
    // file nor a red tag.
    EXPECT_EQ(calls.getAllFiles().size(), 1u);
    EXPECT_EQ(calls.getAllTags(), std::vector<std::u16string>{u"lib"});
}

// A tag click on a large catalogue must not read the whole link table nor
// sort: the plan looks each file up in the link table's key index.
TEST_F(SqliteCatalogueQueries, FilesByTagsIsPlannedAsKeyLookUps) {
    sqlite3_stmt* plan = nullptr;
    // EXPLAIN QUERY PLAN returns the planner's steps without running the query, so the parameters
    // can stay unbound.
    ASSERT_EQ(sqlite3_prepare_v2(db(), ("EXPLAIN QUERY PLAN " + DatabaseCalls::filesByTagsSql(2)).c_str(), -1, &plan,
                                 nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db());
    std::string steps;
    // Column 3 of each plan row holds the readable description of the step.
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("\n");
    sqlite3_finalize(plan);
    // Newer engines (the Windows build's) say "SEARCH FileTagIntersection EXISTS USING ...".
    EXPECT_TRUE(steps.find("SEARCH FileTagIntersection USING COVERING INDEX") != std::string::npos ||
                steps.find("SEARCH FileTagIntersection EXISTS USING COVERING INDEX") != std::string::npos)
        << steps;
    EXPECT_EQ(steps.find("SCAN FileTagIntersection"), std::string::npos) << steps;
    // SQLite names a temporary B-tree in the plan when it has to sort or remove duplicates on the
    // side.
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
}

TEST_P(CatalogueQueries, RemovedFilesLoseTheirLinksAndKeepEveryTag) {
    const auto catalogued = calls.getCataloguedFiles();
    ASSERT_TRUE(catalogued);
    // Stops the test before at(1) if the list is short.
    ASSERT_EQ(catalogued->size(), 3u);
    EXPECT_EQ(catalogued->at(1).entry, b);
    ConsoleCapture console;
    EXPECT_EQ(calls.removeFiles({catalogued->at(1).fileUID}), kCatalogueDone);
    console.stop();
    EXPECT_EQ(console.out, "Removed 1 missing file from the catalogue.\n");
    EXPECT_EQ(calls.getAllFiles(), (Files{a, c}));
    // Both links of file 2 are gone, while those of a and c stay as they were.
    EXPECT_EQ(links(), (Rows{{"1", "1"}, {"3", "2"}}));
    EXPECT_EQ(calls.getAllTags(), (WideList{u"red", u"blue"}));
}

TEST_F(SqliteCatalogueQueries, ARefusedRemovalRemovesNothing) {
    // The trigger lets file 1 go and refuses file 3. ABORT undoes only the statement that raised
    // it and leaves an open transaction open, so a deletion of file 1 made by an earlier statement
    // has to be rolled back separately.
    exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON Files WHEN OLD.FileUID = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ConsoleCapture console;
    EXPECT_EQ(calls.removeFiles({1, 3}), kCatalogueFailed);
    console.stop();
    EXPECT_EQ(console.out, "");
    // The text in brackets is the trigger's own message, passed on to the user.
    EXPECT_EQ(calls.lastWriteFailure(),
              "The catalogue could not be written (refused); no file was removed from the catalogue.");
    EXPECT_EQ(calls.getAllFiles(), (Files{a, b, c}));
    EXPECT_EQ(links().size(), 4u);
    EXPECT_TRUE(adapter.idle(calls));
}
