/*
 * Drives addTagsToFiles on a catalogue of three imported files and checks the stored tags and
 * links, the console text and the failure text kept for the caller. The fixture's import gives the
 * folder tags UIDs 1 to 3, so the first tag a test adds gets 4, and many expectations rest on
 * these numbers. Each call goes through a helper that captures its output. The parameterised tests
 * hold for any catalogue the suite is instantiated with; the others need SQLite itself. One rule
 * runs through the failures: a save that fails leaves no tag and no link behind.
 */
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "core/TextConversion.h"

namespace {

// Three files imported: /lib/x/a.stl, /lib/x/b.stl, /lib/y/c.stl.
template <typename Base>
class AddTagsOn : public Base {
protected:
    // The path form has to be set before the import, which cuts the paths into folder tags with
    // it. The files get UIDs 1, 2 and 3 in the order given here. The base is a template parameter,
    // so its members are reachable only through this->.
    AddTagsOn() {
        auto& calls = this->calls;
        calls.pathForm = platform::PathForm{u"", u'/'};
        this->import({kA, kB, kC});  // tags lib (1), x (2), y (3)
    }

    // Replaces console on each call, so a test must check the output of one call before it makes
    // the next. Returns the result of addTagsToFiles, 0 for success.
    int addTags(const std::u16string& text, const std::vector<std::u16string>& paths) {
        ConsoleCapture capture;
        const int result = this->calls.addTagsToFiles(text, paths);
        capture.stop();
        console = {capture.out, capture.err};
        return result;
    }

    // A row of links() is a file UID followed by a tag UID, both as text. The tag UIDs come back
    // as one-column rows, in the order of links(), so they compare directly with a Rows literal.
    Rows linksOf(const std::string& fileUID) {
        Rows tags;
        for (const auto& link : this->links()) {
            if (link[0] == fileUID) tags.push_back({link[1]});
        }
        return tags;
    }

    static constexpr const char16_t* kA = u"/lib/x/a.stl";
    static constexpr const char16_t* kB = u"/lib/x/b.stl";
    static constexpr const char16_t* kC = u"/lib/y/c.stl";
    Console console;
};

using CatalogueAddTags = AddTagsOn<CatalogueTest>;
// What only the SQLite file shows: its triggers, its engine's texts, a
// read-only connection, a location stored twice (which a server refuses).
using SqliteCatalogueAddTags = AddTagsOn<SqliteCatalogueTest>;

}  // namespace

// GoogleTest runs the TEST_P tests below once for each parameter given here; the TEST_F ones use
// the SQLite fixture and need no instantiation.
INSTANTIATE_CATALOGUE_SUITE(CatalogueAddTags);

// The text splits into red, blue, an empty piece, red and green. The empty piece and the second
// red fall away, leaving the new tags 4, 5 and 6. File 1 already carried lib (1) and x (2), so it
// ends with 1, 2, 4, 5 and 6.
TEST_P(CatalogueAddTags, TypedTextIsSplitTrimmedAndEachPairLinkedOnce) {
    EXPECT_EQ(addTags(u"red, blue ,,  red ,green", {kA, kC}), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "red", "blue", "green"}));
    EXPECT_EQ(linksOf("1"), (Rows{{"1"}, {"2"}, {"4"}, {"5"}, {"6"}}));
    EXPECT_EQ(linksOf("3"), (Rows{{"1"}, {"3"}, {"4"}, {"5"}, {"6"}}));
    // For each chosen path the output shows the path, one RowValue for each row found and then the
    // UID used. File 2 was not chosen and does not appear.
    EXPECT_EQ(console.out,
              "Successfully inserted non-duplicate tags.\n"
              "UTF8File: /lib/x/a.stl\nRowValue: 1\nFileUID: 1\n"
              "UTF8File: /lib/y/c.stl\nRowValue: 3\nFileUID: 3\n");
    EXPECT_EQ(console.err, "");
}

// The longest path a system takes and a tag pasted whole: each is stored,
// once, however often it is imported or typed again.
TEST_P(CatalogueAddTags, LocationsAndTagNamesOfAnyLengthAreStoredOnce) {
    // Letters that do not repeat in a pattern, so no compression shortens them.
    unsigned seed = 7;
    // The seed is captured by reference, so each call continues the sequence and the tag does not
    // repeat the folder names. The letter is taken from the bits above the lowest 16, because the
    // low bits of such a generator repeat after short cycles. Unsigned overflow wraps by
    // definition.
    auto letters = [&seed](std::size_t count) {
        std::u16string text;
        for (std::size_t i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char16_t>(u'a' + (seed >> 16) % 26);
        }
        return text;
    };
    // Each step adds 201 characters, so the loop stops at 4225 and the resize cuts the folder to
    // 4086. With the nine characters of /long.stl the path has 4095.
    std::u16string folder = u"/lib";
    while (folder.size() < 4096 - 10) folder += u"/" + letters(200);
    folder.resize(4096 - 10);
    const std::u16string path = folder + u"/long.stl";
    ASSERT_EQ(path.size(), 4095u);
    const std::u16string tag = letters(10000);
    // The second round imports and types the same values again and must find them stored. The tag
    // is also typed twice within one text.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(this->calls.importFiles({path, kA}), 0) << this->calls.lastWriteFailure();
        EXPECT_EQ(addTags(tag + u", " + tag, {path, kA}), 0) << console.err;
    }
    EXPECT_EQ(query("SELECT count(*) FROM Files WHERE FileLocation = '" + wideToUtf8(path) + "'"), (Rows{{"1"}}));
    // The three files of the fixture and the long one; kA was there already and adds no row.
    EXPECT_EQ(files().size(), 4u);
    EXPECT_EQ(query("SELECT TagUID FROM Tags WHERE TagName = '" + wideToUtf8(tag) + "'").size(), 1u);
    const std::string tagUID = query("SELECT TagUID FROM Tags WHERE TagName = '" + wideToUtf8(tag) + "'")[0][0];
    // One link for each of the two files, despite two rounds and the doubled tag.
    EXPECT_EQ(query("SELECT count(*) FROM FileTagIntersection WHERE TagUID = " + tagUID), (Rows{{"2"}}));
}

// The text is rejected before any file is looked up, which is why not even the path of kA is
// printed. The same sentence goes to the console and to lastWriteFailure().
TEST_P(CatalogueAddTags, TextWithoutATagFailsAndTouchesNothing) {
    const Rows before = links();
    for (const std::u16string text : {u"", u",,, ,", u"   ", u"\t\t", u" \r\n ,\v\f"}) {
        SCOPED_TRACE(wideToUtf8(text));
        EXPECT_NE(addTags(text, {kA}), 0);
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err, "No tag to save: the text holds only commas and blanks.\n");
        EXPECT_EQ(calls.lastWriteFailure(), "No tag to save: the text holds only commas and blanks.");
        EXPECT_EQ(tags().size(), 3u);
        EXPECT_EQ(links(), before);
    }
}

TEST_P(CatalogueAddTags, EveryKindOfBlankIsTrimmedFromEachPiece) {
    EXPECT_EQ(addTags(u"\tred\t, \r\nblue\n ,\v\f green \r", {kA}), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "red", "blue", "green"}));
    EXPECT_EQ(calls.lastWriteFailure(), "");
    // Blanks inside a tag are part of it.
    EXPECT_EQ(addTags(u"\tdark\tred ", {kA}), 0);
    EXPECT_EQ(tagNames().back(), "dark\tred");
}

// Two ways to have no file: an empty list, and a list in which no path is catalogued. The second
// gets as far as the look-ups, so both paths are printed, but without a RowValue or FileUID.
TEST_P(CatalogueAddTags, ASaveThatLinksNoFileFailsAndStoresNothing) {
    const Rows before = links();
    EXPECT_NE(addTags(u"red", {}), 0);
    EXPECT_EQ(console.err, "No file to tag: choose one or more files first.\n");
    EXPECT_NE(addTags(u"red", {u"/nowhere/z.stl", u"/nowhere/w.stl"}), 0);
    EXPECT_EQ(calls.lastWriteFailure(), "None of the chosen files is in the catalogue; no tag was saved.");
    EXPECT_EQ(console.out, "UTF8File: /nowhere/z.stl\nUTF8File: /nowhere/w.stl\n");
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y"}));  // the new tag went with the failure
    EXPECT_EQ(links(), before);
    EXPECT_TRUE(adapter.idle(calls));
}

// File 2 carries red (4) before the second save. That existing link must neither fail the save nor
// stop red from reaching files 1 and 3.
TEST_P(CatalogueAddTags, ATagOneFileCarriesAlreadyStillReachesTheOthers) {
    ASSERT_EQ(addTags(u"red", {kB}), 0);
    EXPECT_EQ(addTags(u"red, blue", {kA, kB, kC}), 0);
    EXPECT_EQ(console.err, "");
    for (const char* file : {"1", "2", "3"}) {
        const Rows linked = linksOf(file);
        EXPECT_NE(std::find(linked.begin(), linked.end(), std::vector<std::string>{"4"}), linked.end()) << file;
        EXPECT_NE(std::find(linked.begin(), linked.end(), std::vector<std::string>{"5"}), linked.end()) << file;
    }
    // Two tags on three files make six links; a seventh would mean that red was linked twice to
    // file 2.
    EXPECT_EQ(query("SELECT COUNT(*) FROM FileTagIntersection WHERE TagUID IN (4, 5)")[0][0], "6");
}

// One unknown path among known ones is not a failure: the call returns 0, reports the path on the
// error stream and still links the tag to file 2.
TEST_P(CatalogueAddTags, AFileNotCataloguedIsReportedAndSkipped) {
    EXPECT_EQ(addTags(u"red", {u"/nowhere/z.stl", kB}), 0);
    EXPECT_EQ(console.err, "No file UID found for file: /nowhere/z.stl\nNo FileUID found for file: /nowhere/z.stl\n");
    EXPECT_EQ(linksOf("2").back(), std::vector<std::string>{"4"});
}

// An apostrophe would end a string literal if the name were pasted into the SQL text, so Bob's
// shows that names reach the store intact.
TEST_P(CatalogueAddTags, ApostrophesAndNonAsciiNamesAreOrdinaryTags) {
    EXPECT_EQ(addTags(u"Bob's, Grüße, 模型", {kA}), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Bob's", "Grüße", "模型"}));
    EXPECT_EQ(calls.getTagsForFile("/lib/x/a.stl"), (std::vector<std::string>{"lib", "x", "Bob's", "Grüße", "模型"}));
    // Typing them again finds them stored.
    EXPECT_EQ(addTags(u"Grüße,Bob's", {kB}), 0);
    // Three folder tags and three typed ones; the second save added none.
    EXPECT_EQ(tags().size(), 6u);
}

TEST_F(SqliteCatalogueAddTags, RealFailureStopsWithTheEngineCodeAndStoresNothing) {
    // The trigger refuses links of file 2 only. The paths are given as a, b, c, so the link of
    // file 1 goes in first and there is something to undo.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON FileTagIntersection WHEN NEW.FileUID = 2 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const Rows before = links();
    EXPECT_EQ(addTags(u"red", {kA, kB, kC}), SQLITE_CONSTRAINT);
    EXPECT_EQ(console.err,
              "Failed to execute statement: refused\n"
              "The catalogue could not be written (refused); no tag was saved.\n");
    // Tags and links land together or not at all: the link made before the failure went too.
    EXPECT_EQ(links(), before);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y"}));
    // The success line must not appear for tags that are taken back with the failed save.
    EXPECT_EQ(console.out.find("Successfully inserted non-duplicate tags."), std::string::npos) << console.out;
    EXPECT_TRUE(adapter.idle(calls));
}

// The inserted row gets UID 4, so one location now matches rows 1 and 4. Both are printed, and the
// last one receives the tag.
TEST_F(SqliteCatalogueAddTags, LastRowOfADuplicatedLocationIsUsed) {
    exec("INSERT INTO Files (FileName, FileLocation) VALUES ('a.stl', '/lib/x/a.stl')");
    EXPECT_EQ(addTags(u"red", {kA}), 0);
    EXPECT_EQ(console.out,
              "Successfully inserted non-duplicate tags.\nUTF8File: /lib/x/a.stl\nRowValue: 1\n"
              "RowValue: 4\nFileUID: 4\n");
    // Row 4 was inserted by plain SQL and not by an import, so it has no folder tags and red is
    // its only link.
    EXPECT_EQ(linksOf("4"), (Rows{{"4"}}));
}

// SQLite answers "out of memory" when asked for the error text of a null connection, so the first
// line does not mean that memory ran short. The second line tells the user what to do.
TEST_F(SqliteCatalogueAddTags, WithoutConnectionNothingIsLinked) {
    calls.closeConnection();
    EXPECT_EQ(addTags(u"red", {kA}), 1);
    EXPECT_EQ(console.err,
              "Failed to begin transaction addTags: out of memory\n"
              "No catalogue is open; no tag was saved. Select or create a catalogue first.\n");
}

TEST_F(SqliteCatalogueAddTags, UnreadableFilesFallBackToOneLookUpPerPath) {
    // Without the table each path's look-up fails by itself, so the error, the missing UID and the
    // query text come once for each of the two paths. With no file left, the save fails as a
    // whole.
    exec("DROP TABLE Files");
    EXPECT_NE(addTags(u"red", {kA, kB}), 0);
    EXPECT_EQ(console.err,
              "Error preparing query for select getFileUID: no such table: Files\n"
              "No FileUID found for file: /lib/x/a.stl\n"
              "Error preparing query for select getFileUID: no such table: Files\n"
              "No FileUID found for file: /lib/x/b.stl\n"
              "None of the chosen files is in the catalogue; no tag was saved.\n");
    EXPECT_EQ(console.out,
              "Query was: SELECT FileUID FROM Files WHERE FileLocation = ?\n"
              "Query was: SELECT FileUID FROM Files WHERE FileLocation = ?\n");
    EXPECT_TRUE(calls.store().isOpen());  // a failed query leaves the catalogue open
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y"}));
}

TEST_F(SqliteCatalogueAddTags, ATagThatCannotBeStoredIsAFailure) {
    // The same catalogue through a read-only connection: the new tag's insert fails.
    const std::string path = dir.str("catalogue.db");
    sqlite3* readOnly = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &readOnly, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // From here on calls works through the read-only connection, and the test does not close the
    // handle itself. The cast is unchecked and relies on this fixture's store being a SqliteStore.
    static_cast<SqliteStore&>(calls.store()).adopt(readOnly);
    EXPECT_NE(addTags(u"brandnew", {kA, kB}), 0);
    EXPECT_EQ(console.err,
              "Error executing INSERT insertTagSQL: attempt to write a readonly database\n"
              "The catalogue file is read-only; no tag was saved.\n");
    // Reading still works on this connection, so the tag list can be checked through it.
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y"}));
}
