/*
 * Runs whole imports through DatabaseCalls and compares the resulting tables, console lines and
 * log files with exact expected values. An import first plans its batch with registerFoundFiles
 * and then stores it with processPendingFiles. Files, folder tags and the links between them are
 * written together, and a failing step takes back the whole batch. The store-neutral tests run
 * once per store through the adapter, while those needing triggers, a lowered parameter limit or a
 * damaged table run on the SQLite file alone. Row keys, link order and message text are all part
 * of what is checked, so a change in any of them shows up here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "CatalogueFixture.h"
#include "ProcessSupport.h"
#include "core/TextConversion.h"

namespace {

// The fixed start of the link statement in intersect.sql. Tests append the expected value pairs,
// or only a semicolon when the batch has no links.
constexpr const char* kLinksHead = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";

// All paths share one folder and differ in their number, so a batch has no repeated location and
// its tag count is simply the depth of the folder.
std::vector<std::u16string> modelPaths(std::size_t count, const std::u16string& folder) {
    std::vector<std::u16string> paths;
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(folder + u"/part" + utf8ToWide(std::to_string(i)) + u".stl");
    return paths;
}

class CatalogueImport : public CatalogueTest {
protected:
    // The base fixture has already opened the catalogue when this body runs, so the path form
    // takes effect from the first import. Tests with slash-separated paths replace it before they
    // import.
    CatalogueImport() { calls.pathForm = windowsForm(); }
};

// What only the SQLite file shows: its parameter limit, its triggers, a table
// of another shape, its engine's text without a connection.
class SqliteCatalogueImport : public SqliteCatalogueTest {
protected:
    SqliteCatalogueImport() { calls.pathForm = windowsForm(); }
};

}  // namespace

// The stores' names become the last part of each test name, and cases for a store that is not
// available are skipped in SetUp.
INSTANTIATE_CATALOGUE_SUITE(CatalogueImport);

// The text file between the two models is dropped before keys are given, so b.stl gets FileUID 2
// and not 3. Tags are numbered as their folders first appear: C: is 1, Models 2, Cars 3. The
// second file reuses 1 and 2, which gives five links in file order and then tag order.
TEST_P(CatalogueImport, FirstImportStoresFilesTagsAndLinksInBatchOrder) {
    const std::u16string a = u"\\\\?\\C:\\Models\\Cars\\a.stl";
    const std::u16string b = u"\\\\?\\C:\\Models\\b.stl";
    const Console console = import({a, u"\\\\?\\C:\\Models\\notes.txt", b});

    EXPECT_EQ(console.out, "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n");
    EXPECT_EQ(console.err, "");
    EXPECT_EQ(files(), (Rows{{"1", "a.stl", wideToUtf8(a)}, {"2", "b.stl", wideToUtf8(b)}}));
    EXPECT_EQ(tags(), (Rows{{"1", "C:"}, {"2", "Models"}, {"3", "Cars"}}));
    EXPECT_EQ(links(), (Rows{{"1", "1"}, {"1", "2"}, {"1", "3"}, {"2", "1"}, {"2", "2"}}));
    if (adapter.logsStatements()) {
        EXPECT_EQ(fileText("intersect.sql"),
                  std::string(kLinksHead) + "('1', '1'), ('1', '2'), ('1', '3'), ('2', '1'), ('2', '2');");
        EXPECT_EQ(fileText("insertFilesDebugLog.txt"),
                  "Binding file name: a.stl and file path: " + wideToUtf8(a) + "\n" +
                      "Binding file name: b.stl and file path: " + wideToUtf8(b) + "\n");
        EXPECT_EQ(fileText("insertFileTagIntersectionsDebugLog.txt"),
                  "Binding file: " + wideToUtf8(a) + "\nBinding file: " + wideToUtf8(b) + "\n");
    }
    // This log is checked for both stores, unlike the statement logs above. It must exist and stay
    // empty when nothing fails.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "InsertErrors.log"));
    EXPECT_EQ(fileText("InsertErrors.log"), "");
}

TEST_P(CatalogueImport, FolderTagsOfABatch) {
    struct Case {
        const char* what;
        std::vector<std::u16string> paths;
        std::vector<std::string> tags;
        // Rows expected in the link table for the whole batch, not per file: two files three
        // folders deep give 6 even though they share two of their tags.
        std::size_t links;
    };
    // A folder chain is split at the backslash only, so "a/b" stays one tag, and doubled
    // separators give no empty tag. A drive becomes a tag only behind the long-path prefix;
    // without it the first piece is left out.
    const Case cases[] = {
        {"deep path", {u"\\\\?\\C:\\Models\\Cars\\Ford\\mustang.stl"}, {"C:", "Models", "Cars", "Ford"}, 4},
        {"shared folders once", {u"\\\\?\\C:\\A\\B\\x.stl", u"\\\\?\\C:\\A\\C\\y.obj"}, {"C:", "A", "B", "C"}, 6},
        {"drive root", {u"\\\\?\\D:\\cube.stl"}, {"D:"}, 1},
        {"folder named like the file", {u"\\\\?\\C:\\parts\\gear.stl\\gear.stl"}, {"C:", "parts"}, 2},
        {"plain drive path loses its drive", {u"C:\\Models\\x.stl"}, {"Models"}, 1},
        {"letter case makes two tags",
         {u"\\\\?\\C:\\Models\\a.stl", u"\\\\?\\C:\\models\\b.stl"},
         {"C:", "Models", "models"},
         4},
        {"slash inside a piece", {u"C:\\a/b\\x.stl"}, {"a/b"}, 1},
        {"adjacent separators", {u"\\\\?\\C:\\A\\\\B\\x.stl"}, {"C:", "A", "B"}, 3},
    };
    for (const auto& c : cases) {
        // Each case needs its own calls object and catalogue, since tags left from an earlier case
        // would change both the names and the link count. The case's description serves as the
        // catalogue's name.
        DatabaseCalls fresh;
        fresh.pathForm = windowsForm();
        ASSERT_EQ(adapter.openFresh(fresh, dir, c.what), 0);
        ConsoleCapture quiet;
        fresh.importFiles(c.paths);
        quiet.stop();
        std::vector<std::string> names;
        for (const auto& row : adapter.tags(fresh)) names.push_back(row[1]);
        EXPECT_EQ(names, c.tags) << c.what;
        EXPECT_EQ(adapter.links(fresh).size(), c.links) << c.what;
    }
}

// A folder whose name equals the file name is left out of the tags, so only C: (1) and parts (2)
// are linked. The stored location still holds the full path with that folder in it.
TEST_P(CatalogueImport, FolderNamedLikeTheFileGetsNoTagAndNoLink) {
    import({u"\\\\?\\C:\\parts\\gear.stl\\gear.stl"});
    EXPECT_EQ(files(), (Rows{{"1", "gear.stl", "\\\\?\\C:\\parts\\gear.stl\\gear.stl"}}));
    EXPECT_EQ(links(), (Rows{{"1", "1"}, {"1", "2"}}));
}

TEST_P(CatalogueImport, PosixPathsAreTaggedWithEveryFolder) {
    // With an empty prefix there is no drive to treat specially, and the leading slash must not
    // produce an empty first tag.
    calls.pathForm = platform::PathForm{u"", u'/'};
    import({u"/home/ann/Models/Cars/a.stl"});
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"home", "ann", "Models", "Cars"}));
    EXPECT_EQ(links().size(), 4u);
}

TEST_P(CatalogueImport, FolderWithoutModelsWritesTheFourEmptyBatchLines) {
    // The second path ends in "stl" without a dot, so it does not count as a model either. Three
    // of the lines go to the error stream and one to standard output, which is why they are
    // compared separately here.
    const Console console = import({u"\\\\?\\C:\\docs\\readme.txt", u"\\\\?\\C:\\docs\\stl"});
    EXPECT_EQ(console.err,
              "No valid files with specified extensions to insert.\n"
              "All files are either invalid or already exist in the database.\n"
              "No valid intersections to insert\n");
    EXPECT_EQ(console.out, "No new tags to insert.\n");
    // The link statement is logged even when there is nothing to link, so the file holds the bare
    // head and a semicolon.
    if (adapter.logsStatements()) EXPECT_EQ(fileText("intersect.sql"), std::string(kLinksHead) + ";");
    EXPECT_EQ(fileText("insertFilesDebugLog.txt"), "");
    EXPECT_EQ(fileText("insertFileTagIntersectionsDebugLog.txt"), "");
    EXPECT_TRUE(files().empty());
}

TEST_P(CatalogueImport, SecondImportOfTheSamePathsAddsNothing) {
    const std::vector<std::u16string> paths{u"\\\\?\\C:\\M\\a.stl", u"\\\\?\\C:\\M\\b.obj"};
    import(paths);
    const Rows before = links();
    const Console console = import(paths);
    // The line about valid extensions is absent here because both paths pass that filter and are
    // dropped only as already stored.
    EXPECT_EQ(console.err,
              "All files are either invalid or already exist in the database.\nNo valid intersections to insert\n");
    EXPECT_EQ(console.out, "No new tags to insert.\n");
    EXPECT_EQ(files().size(), 2u);
    EXPECT_EQ(tags().size(), 2u);
    EXPECT_EQ(links(), before);
}

// Both streams on one pipe, as a terminal or `2>&1` shows them: the lines of
// an import that finds nothing new come in their order there too.
TEST_P(CatalogueImport, NothingNewGivesItsLinesInOrderOnOnePipeTakingBothStreams) {
    const std::vector<std::u16string> known{u"\\\\?\\C:\\M\\a.stl"};
    import(known);
    for (const auto& [paths, expected] : std::vector<std::pair<std::vector<std::u16string>, std::string>>{
             {{u"\\\\?\\C:\\docs\\readme.txt"},
              "No valid files with specified extensions to insert.\n"
              "All files are either invalid or already exist in the database.\n"
              "No new tags to insert.\nNo valid intersections to insert\n"},
             {known,
              "All files are either invalid or already exist in the database.\n"
              "No new tags to insert.\nNo valid intersections to insert\n"}}) {
        int status = -1;
        const std::string shown = runInChild(
            [&](int both) {
                // Standard output is buffered when it goes to a pipe, while the error stream is
                // not. The tag line belongs between two error lines, so it would arrive last
                // unless it is flushed in time.
                dup2(both, 1);
                dup2(both, 2);
                return calls.importFiles(paths);
            },
            status);
        // Finding nothing new counts as success, not as a failed import.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(shown, expected);
    }
}

TEST_P(CatalogueImport, KnownTagsAreReusedAndOnlyNewLinksWritten) {
    import({u"\\\\?\\C:\\M\\a.stl"});
    // The new drive gets the next TagUID; the link rows follow TagUID order.
    const Console console = import({u"\\\\?\\E:\\M\\b.stl", u"\\\\?\\C:\\m\\c.stl"});
    EXPECT_EQ(console.out, "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n");
    EXPECT_EQ(tags(), (Rows{{"1", "C:"}, {"2", "M"}, {"3", "E:"}, {"4", "m"}}));
    // The file b.stl lies in E: (3) and then M (2), yet its pairs are written as 2 and then 3. The
    // file c.stl takes the known C: (1) and the new m (4), because tag names differ by letter
    // case.
    if (adapter.logsStatements())
        EXPECT_EQ(fileText("intersect.sql"),
                  std::string(kLinksHead) + "('2', '2'), ('2', '3'), ('3', '1'), ('3', '4');");

    const Console again = import({u"\\\\?\\C:\\M\\d.stl"});
    EXPECT_EQ(again.out, "All files were successfully inserted.\nNo new tags to insert.\n");
}

TEST_P(CatalogueImport, APlanHeldAcrossAnotherWriteStoresNothingTwice) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    ConsoleCapture quiet;
    // The plan is made while both files are still unknown. By the time it is stored, a.stl, lib
    // and x are in the catalogue, so storing must check again instead of relying on what the plan
    // saw.
    const BatchPlan held = calls.registerFoundFiles({u"/lib/x/a.stl", u"/lib/y/b.stl"});
    ASSERT_EQ(calls.importFiles({u"/lib/x/a.stl"}), 0);  // the same connection writes meanwhile
    ASSERT_EQ(calls.processPendingFiles(held), 0);
    quiet.stop();
    EXPECT_EQ(files(), (Rows{{"1", "a.stl", "/lib/x/a.stl"}, {"2", "b.stl", "/lib/y/b.stl"}}));
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y"}));
    // Only b.stl is added by the held plan: it becomes file 2, reuses lib (1) and brings y as tag
    // 3, while the links of a.stl stay single.
    EXPECT_EQ(links(), (Rows{{"1", "1"}, {"1", "2"}, {"2", "1"}, {"2", "3"}}));
}

// The name ".stl" has nothing before the dot and still counts. Only the last extension matters,
// and it must match whole, so "a.stlx", "a.st" and "a.sTl.txt" are refused, as is "stl" without a
// dot.
TEST_P(CatalogueImport, ModelExtensionsMatchInAnyLetterCase) {
    import({u"\\\\?\\C:\\M\\Cube.STL", u"\\\\?\\C:\\M\\ship.Obj", u"\\\\?\\C:\\M\\.stl", u"\\\\?\\C:\\M\\a.stlx",
            u"\\\\?\\C:\\M\\a.st", u"\\\\?\\C:\\M\\a.sTl.txt", u"stl"});
    std::vector<std::string> names;
    for (const auto& row : files()) names.push_back(row[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"Cube.STL", "ship.Obj", ".stl"}));
}

TEST_P(CatalogueImport, LocationsCompareExactlyAndDuplicatesInOneBatchStay) {
    import({u"\\\\?\\C:\\M\\a.stl"});
    import({u"\\\\?\\c:\\M\\a.stl", u"\\\\?\\C:\\M\\a.stl", u"\\\\?\\C:\\N\\b.stl", u"\\\\?\\C:\\N\\b.stl"});
    Rows expected{{"1", "a.stl", "\\\\?\\C:\\M\\a.stl"},
                  {"2", "a.stl", "\\\\?\\c:\\M\\a.stl"},
                  {"3", "b.stl", "\\\\?\\C:\\N\\b.stl"},
                  {"4", "b.stl", "\\\\?\\C:\\N\\b.stl"}};
    // The server stores b once; the file twice, the later FileUID getting the links, once.
    const bool once = adapter.keepsLocationsUnique();
    if (once) expected.pop_back();
    EXPECT_EQ(files(), expected);
    Rows laterLinks;
    for (const auto& row : links()) {
        // Keys 1 and 2 are the two a.stl entries, whose drive letters differ in case, so any key
        // above 2 belongs to b.stl.
        if (std::stoi(row[0]) > 2) laterLinks.push_back(row);
    }
    // The first import gave C: and M the tags 1 and 2, and the second added c: as 3 and N as 4.
    // The file b.stl lies in C:\N, hence tags 1 and 4.
    EXPECT_EQ(laterLinks, once ? (Rows{{"3", "1"}, {"3", "4"}}) : (Rows{{"4", "1"}, {"4", "4"}}));

    // Short paths live inside the string object itself; they must survive the filtering too.
    import({u"x.stl", u"x.stl"});
    EXPECT_EQ(query("SELECT COUNT(*) FROM Files WHERE FileLocation = 'x.stl'")[0][0], once ? "1" : "2");
}

TEST_P(CatalogueImport, NonAsciiPathsKeepTheirText) {
    // The apostrophe would end a quoted literal if the name were pasted into the statement text,
    // and the other letters take several bytes in UTF-8. Both must come back unchanged.
    const std::u16string path = u"\\\\?\\C:\\Modèle\\日本\\Bob's.stl";
    import({path});
    EXPECT_EQ(files(), (Rows{{"1", "Bob's.stl", wideToUtf8(path)}}));
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"C:", "Modèle", "日本"}));
    if (adapter.logsStatements())
        EXPECT_EQ(fileText("insertFilesDebugLog.txt"),
                  "Binding file name: Bob's.stl and file path: " + wideToUtf8(path) + "\n");
}

TEST_F(SqliteCatalogueImport, WithoutConnectionTheBatchFailsAndNothingIsSaved) {
    // Old content is planted so that a failing batch can be seen to leave the statement log alone.
    writeFile(dir.path() / "intersect.sql", "old");
    calls.closeConnection();
    // The import is called directly, not through the fixture's helper, because that helper drops
    // the return value. SQLite gives "out of memory" as its message for a null connection, which
    // explains the odd text expected below.
    ConsoleCapture console;
    EXPECT_EQ(calls.importFiles({u"\\\\?\\C:\\M\\a.stl"}), 1);
    console.stop();
    EXPECT_EQ(console.err,
              "Failed to prepare statement: out of memory\n"
              "Failed to begin transaction importBatch: out of memory\n"
              "No catalogue is open; nothing of this import was stored. Select or create a catalogue first.\n");
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(calls.lastWriteFailure(),
              "No catalogue is open; nothing of this import was stored. Select or create a catalogue first.");
    EXPECT_EQ(fileText("intersect.sql"), "old");
}

TEST_F(SqliteCatalogueImport, AFailedFileInsertStoresNothingOfTheBatch) {
    // A Files table without FileName: the file insert fails, and with it the batch.
    exec("DROP TABLE Files; CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileLocation VARCHAR);");
    ConsoleCapture console;
    EXPECT_EQ(calls.importFiles({u"\\\\?\\C:\\M\\a.stl", u"\\\\?\\C:\\M\\b.stl", u"\\\\?\\C:\\M\\c.stl"}), 1);
    console.stop();
    // The statement is saved with its placeholders, one pair for each of the three files, because
    // it failed while being prepared.
    EXPECT_EQ(fileText("sql_query_error.log"),
              "INSERT INTO Files (FileName, FileLocation) VALUES (?, ?), (?, ?), (?, ?);");
    EXPECT_EQ(console.err,
              "Extended Error Code: 1\n"
              "Failed to prepare statement batchInsertSQL: table Files has no column named FileName\n"
              "The catalogue could not be written (table Files has no column named FileName); nothing of this "
              "import was stored.\n");
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(fileText("insertFilesDebugLog.txt"), "");  // nothing was bound
    EXPECT_TRUE(tagNames().empty());
    // The failure must also end the transaction, or the next import on this connection could not
    // begin its own.
    EXPECT_TRUE(adapter.idle(calls));
}

TEST_F(SqliteCatalogueImport, BatchAboveTheParameterLimitIsStoredWholeOrNotAtAll) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    // Each file binds a name and a location, so 20000 files need 40000 parameters, more than
    // SQLite's usual limit of 32766 for one statement. The batch has to be split and still act as
    // one.
    const auto paths = modelPaths(20000, u"/lib/big");
    const Console console = import(paths);
    EXPECT_EQ(console.err, "");
    EXPECT_EQ(console.out, "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n");
    const Rows stored = files();
    ASSERT_EQ(stored.size(), 20000u);
    EXPECT_EQ(stored.front(), (std::vector<std::string>{"1", "part0.stl", "/lib/big/part0.stl"}));
    EXPECT_EQ(stored.back(), (std::vector<std::string>{"20000", "part19999.stl", "/lib/big/part19999.stl"}));
    // Every file is linked to lib and big, which makes 2 times 20000 rows.
    EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection")[0][0], "40000");

    // A refusal of the very last file takes back the whole second batch.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON Files WHEN NEW.FileLocation = '/lib/more/part19999.stl' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // RAISE(ABORT) undoes only the statement that hit it and leaves the transaction open. The
    // earlier statements of this batch disappear only because the import rolls back.
    const Console failed = import(modelPaths(20000, u"/lib/more"));
    EXPECT_NE(failed.err.find("Failed to insert data batchInsertSQL: refused\n"), std::string::npos);
    EXPECT_EQ(query("SELECT COUNT(*) FROM Files")[0][0], "20000");
}

TEST_F(SqliteCatalogueImport, ChunkedFileInsertIsAllOrNothing) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    limitParameters(6);  // three files per statement
    // Eight files go out as chunks of 3, 3 and 2, so the trigger below, which refuses part7.stl,
    // strikes in the last one.
    const auto paths = modelPaths(8, u"/lib");
    import(paths);
    ASSERT_EQ(files().size(), 8u);
    // Keys run on across the chunks, so the eighth file has key 8.
    EXPECT_EQ(files()[7][0], "8");

    // A failure in the last chunk takes back the chunks before it.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON Files WHEN NEW.FileName = 'part7.stl' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const Console console = import(modelPaths(8, u"/other"));
    EXPECT_EQ(files().size(), 8u);
    EXPECT_NE(console.err.find("Failed to insert data batchInsertSQL: refused\n"), std::string::npos) << console.err;
    // The debug log still tells which entries were bound.
    EXPECT_NE(fileText("insertFilesDebugLog.txt").find("/other/part7.stl"), std::string::npos);
}

TEST_F(SqliteCatalogueImport, EachFileGetsItsOwnLinksWhateverKeysTheEngineGives) {
    struct Case {
        const char* what;
        const char* before;
    };
    // Each setup breaks the assumption that new files get consecutive, unused keys. Links worked
    // out by counting up from the first or back from the last key would land on the wrong rows.
    const Case cases[] = {
        // The highest key taken: the engine hands out keys at random.
        {"keys at their limit", "INSERT INTO Files VALUES (9223372036854775807, 'top.stl', '/top.stl');"},
        // Another program's trigger takes every other key.
        {"keys taken between",
         "CREATE TRIGGER twin AFTER INSERT ON Files WHEN NEW.FileName <> 'twin' BEGIN "
         "INSERT INTO Files (FileName, FileLocation) VALUES ('twin', NULL); END;"},
        // A deleted file's links left behind on the key the next file takes.
        {"links left behind", "INSERT INTO FileTagIntersection VALUES (1, 1);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tags are cleared too, so every case creates its tags anew and prints the same two lines.
        // The trigger must go as well, or it would add rows in the next case.
        exec("DELETE FROM Files; DELETE FROM Tags; DELETE FROM FileTagIntersection; DROP TRIGGER IF EXISTS twin;");
        exec(c.before);
        calls.pathForm = platform::PathForm{u"", u'/'};
        const Console console = import({u"/lib/a/p.stl", u"/lib/b/q.stl", u"/lib/a/r.stl"});
        EXPECT_EQ(console.out, "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n");
        // Names are compared instead of keys, since the keys may be random. A link given to a twin
        // row would show up here as an extra line.
        EXPECT_EQ(
            query("SELECT f.FileName, t.TagName FROM FileTagIntersection l JOIN Files f ON f.FileUID = l.FileUID "
                  "JOIN Tags t ON t.TagUID = l.TagUID WHERE f.FileName <> 'top.stl' ORDER BY 1, 2"),
            (Rows{
                {"p.stl", "a"}, {"p.stl", "lib"}, {"q.stl", "b"}, {"q.stl", "lib"}, {"r.stl", "a"}, {"r.stl", "lib"}}));
        // Three files with two folders each make 6. In the last case the planted pair must not
        // remain as a seventh row.
        EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection")[0][0], "6");
    }
}

TEST_F(SqliteCatalogueImport, ChunkedTagInsertIsAllOrNothing) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    limitParameters(2);
    const Console console = import({u"/a/b/c/d/e/x.stl"});
    EXPECT_EQ(console.out, "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n");
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON Tags WHEN NEW.TagName = 'z' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // A failed insert in the last chunk is a failure, and nothing of the batch stays.
    const Console failed = import({u"/v/w/a/x/y/z/f.stl"});
    // The folder a is already known, so the new tags are v, w, x, y and z, and the refused z comes
    // last. By then the other tags have been sent, and the counts below show that they and the
    // file are gone again.
    EXPECT_NE(failed.err.find("Error executing INSERT insertTagSQL: refused\n"), std::string::npos) << failed.err;
    EXPECT_EQ(tags().size(), 5u);
    EXPECT_EQ(files().size(), 1u);
}

TEST_P(CatalogueImport, TagNamesCompareCaseSensitively) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    ConsoleCapture quiet;
    calls.importFiles({u"/Models/a.stl"});
    calls.importFiles({u"/models/Models/b.stl"});
    calls.importFiles({u"/models/Models/c.stl"});
    quiet.stop();
    // The second import adds only models as tag 2 and reuses Models. The third finds both, so its
    // output says that there are no new tags.
    EXPECT_EQ(tags(), (Rows{{"1", "Models"}, {"2", "models"}}));
    EXPECT_EQ(quiet.out,
              "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n"
              "All files were successfully inserted.\nSuccessfully inserted non-duplicate tags.\n"
              "All files were successfully inserted.\nNo new tags to insert.\n");
}

TEST_P(CatalogueImport, ChosenExtensionsDecideWhatIsCatalogued) {
    struct DefaultAfterwards {
        // The extension list is set outside the fixture and outlives this test, so the destructor
        // puts the default back however the test ends.
        ~DefaultAfterwards() { setModelExtensions(defaultModelExtensions()); }
    } restore;
    const std::vector<std::u16string> found = {u"\\\\?\\C:\\M\\a.stl",  u"\\\\?\\C:\\M\\b.OBJ",
                                               u"\\\\?\\C:\\M\\c.3MF",  u"\\\\?\\C:\\M\\d.ply",
                                               u"\\\\?\\C:\\M\\e.step", u"\\\\?\\C:\\M\\f.3mf.txt"};
    struct Case {
        const char* list;
        std::vector<std::string> names;
        std::string error;
    };
    const std::string noneUsable = "No usable extension in config.ini [Library]; importing .stl and .obj\n";
    const auto ignored = [](const std::string& piece) {
        return "Ignoring extension \"" + piece +
               "\" in config.ini [Library]: use letters and digits, separated by blanks\n";
    };
    // Pieces are separated by blanks or tabs, a leading dot is dropped, letter case is ignored and
    // a repeat is harmless. A bad piece is reported and skipped while the good ones still count:
    // "stl,obj 3mf" leaves 3mf alone. The defaults return only when no piece is usable. Names come
    // in the order of the found paths, not of the list.
    const Case cases[] = {
        {"stl obj 3mf ply", {"a.stl", "b.OBJ", "c.3MF", "d.ply"}, ""},
        {"  .PLY\t3Mf  ply ", {"c.3MF", "d.ply"}, ""},
        {"stl,obj 3mf", {"c.3MF"}, ignored("stl,obj")},
        {"stl,obj", {"a.stl", "b.OBJ"}, ignored("stl,obj") + noneUsable},
        {"*.ply .. ply", {"d.ply"}, ignored("*.ply") + ignored("..")},
        {"", {"a.stl", "b.OBJ"}, noneUsable},
        {"st\xC3\xBC", {"a.stl", "b.OBJ"}, ignored("st\xC3\xBC") + noneUsable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ConsoleCapture console;
        setModelExtensions(modelExtensionsFrom(c.list));
        console.stop();
        EXPECT_EQ(console.err, c.error);
        std::vector<std::string> names;
        // Planning alone stores nothing, so every case can offer the same paths and none is
        // dropped as already known.
        for (const auto& file : calls.registerFoundFiles(found).files) names.push_back(wideToUtf8(file.name));
        EXPECT_EQ(names, c.names);
    }
    setModelExtensions(defaultModelExtensions());
    ConsoleCapture quiet;
    std::vector<std::u16string> planned;
    for (const auto& file : calls.registerFoundFiles(found).files) planned.push_back(file.location);
    // The plan keeps each location exactly as found, long-path prefix included.
    EXPECT_EQ(planned, (std::vector<std::u16string>{found[0], found[1]}));
}
