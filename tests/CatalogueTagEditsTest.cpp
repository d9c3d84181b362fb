/*
 * Checks that tag edits on a catalogue (remove, rename, merge, delete, add) change just the rows
 * they should, and that undo puts those rows back. An edit fills a TagChange with what it did;
 * undoTagChange reads that record later and reports in an UndoShortfall what it could not restore.
 * The fixture starts each test from the same three files and five tags, so expected rows can be
 * written with fixed keys. Statements sent through otherProgram between an edit and its undo play
 * the part of a second writer. The TEST_P cases run through the suite instantiation, the TEST_F
 * ones on SQLite alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CatalogueFixture.h"
#include "core/TextConversion.h"

namespace {

// a, b, c imported (tags lib 1, x 2, y 3); Frod (4) on a and b, Ford (5) on b and c.
template <typename Base>
class TagEditsOn : public Base {
protected:
    // The order of these steps fixes the keys the tests rely on: the import numbers the files 1 to
    // 3 and the folder tags 1 to 3, then Frod and Ford get 4 and 5. Swapping the two saves would
    // break startTags and startLinks. EXPECT is used because gtest's ASSERT macros cannot return
    // out of a constructor.
    TagEditsOn() {
        auto& calls = this->calls;
        // Set before the import, so the paths below are handled with a forward slash as the
        // separator.
        calls.pathForm = platform::PathForm{u"", u'/'};
        this->import({u"/lib/x/a.stl", u"/lib/x/b.stl", u"/lib/y/c.stl"});
        // Holds back what the two saves print until the constructor ends.
        ConsoleCapture quiet;
        EXPECT_EQ(calls.addTagsToFiles(u"Frod", {u"/lib/x/a.stl", u"/lib/x/b.stl"}), 0);
        EXPECT_EQ(calls.addTagsToFiles(u"Ford", {u"/lib/x/b.stl", u"/lib/y/c.stl"}), 0);
    }

    // The links as a sorted set, whatever order the store keeps them in.
    Rows linkSet() {
        // Both columns come back as text, so they are compared as numbers: as text "10" would sort
        // before "2". Rows go by file key first and by tag key within one file.
        Rows rows = this->links();
        std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
            return std::stoll(x[0]) != std::stoll(y[0]) ? std::stoll(x[0]) < std::stoll(y[0])
                                                        : std::stoll(x[1]) < std::stoll(y[1]);
        });
        return rows;
    }

    // Runs statements as another program would: on a connection of its own.
    void otherProgram(const std::string& sql) {
        // Without an SQLite handle the statements go through the fixture's exec. With one, a
        // second connection to the same database file is opened, so the connection under test does
        // not see them as its own.
        if (sqliteOf(this->calls) == nullptr) {
            this->exec(sql);
            return;
        }
        sqlite3* other = nullptr;
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on without the foreign change.
        ASSERT_EQ(sqlite3_open(this->dir.str("catalogue.db").c_str(), &other), SQLITE_OK);
        execSql(other, sql);
        sqlite3_close(other);
    }

    // Runs an edit quietly and keeps what it printed.
    template <typename Edit>
    int edit(Edit work) {
        // The capture has to be stopped before its text is read. Each call replaces console, so
        // output must be checked before the next edit or undo runs.
        ConsoleCapture capture;
        const int result = work();
        capture.stop();
        console = {capture.out, capture.err};
        return result;
    }

    // Goes through edit, so console holds the undo's output afterwards and no longer the edit's.
    int undo(const TagChange& change, UndoShortfall& shortfall) {
        return edit([&] { return this->calls.undoTagChange(change, shortfall); });
    }

    static constexpr const char* kA = "/lib/x/a.stl";
    static constexpr const char* kB = "/lib/x/b.stl";
    static constexpr const char* kC = "/lib/y/c.stl";
    // Pairs of file key and tag key, already in the order linkSet sorts them: {"2", "5"} is b.stl
    // carrying Ford. Comparing with linkSet needs that order kept in any changed copy.
    const Rows startLinks{{"1", "1"}, {"1", "2"}, {"1", "4"}, {"2", "1"}, {"2", "2"},
                          {"2", "4"}, {"2", "5"}, {"3", "1"}, {"3", "3"}, {"3", "5"}};
    const Rows startTags{{"1", "lib"}, {"2", "x"}, {"3", "y"}, {"4", "Frod"}, {"5", "Ford"}};
    // Output of the latest edit or undo only.
    Console console;
};

using CatalogueTagEdits = TagEditsOn<CatalogueTest>;
using SqliteCatalogueTagEdits = TagEditsOn<SqliteCatalogueTest>;

// Works on a copy, so startLinks stays whole for later checks. A row in gone that is not in rows
// is passed over without a word, and the order of the remaining rows is kept.
Rows without(Rows rows, const Rows& gone) {
    for (const auto& row : gone) rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
    return rows;
}

}  // namespace

// TEST_P cases run only when a suite is instantiated; the TEST_F cases further down need no such
// line.
INSTANTIATE_CATALOGUE_SUITE(CatalogueTagEdits);

// Two tags on three paths make six possible pairs, of which only two are stored: Frod on a (1, 4)
// and y on c (3, 3). The pairs that do not exist and the path the catalogue lacks are skipped
// without failing the edit.
TEST_P(CatalogueTagEdits, RemoveUnlinksOnlyTheChosenFilesAndUndoPutsBackExactlyThat) {
    ASSERT_EQ(linkSet(), startLinks);
    TagChange change;
    // Folder tags and typed tags alike; c never carried Frod, and a.stl's x stays.
    ASSERT_EQ(edit([&] {
                  return calls.removeTagsFromFiles({"Frod", "y"}, {kA, kC, "/not/catalogued.stl"}, change);
              }),
              0);
    EXPECT_EQ(change.kind, TagChange::Kind::RemoveTags);
    // The vectors are compared in order, so the record must list its links by file key and then
    // tag key.
    EXPECT_EQ(change.removedLinks, (std::vector<TagLink>{{1, 4}, {3, 3}}));
    EXPECT_EQ(linkSet(), without(startLinks, {{"1", "4"}, {"3", "3"}}));
    EXPECT_EQ(tags(), startTags);  // a tag no file carries any more stays listed
    EXPECT_EQ(console.out, "Removed 2 tag links.\n");

    UndoShortfall shortfall;
    ASSERT_EQ(undo(change, shortfall), 0);
    EXPECT_TRUE(shortfall.none());
    EXPECT_EQ(linkSet(), startLinks);
    EXPECT_EQ(tags(), startTags);
}

// Links refer to the tag by key, and the rename keeps key 4, so no link row has to change. Fred
// therefore takes Frod's place in the list of names too.
TEST_P(CatalogueTagEdits, RenameKeepsEveryLinkAndUndoRenamesBack) {
    TagChange change;
    ASSERT_EQ(edit([&] { return calls.renameTag("Frod", "Fred", change); }), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Fred", "Ford"}));
    EXPECT_EQ(linkSet(), startLinks);
    // ASSERT rather than EXPECT, since the next line reads the first element.
    ASSERT_EQ(change.renamed.size(), 1u);
    EXPECT_EQ(change.renamed[0].tagUID, 4);

    UndoShortfall shortfall;
    ASSERT_EQ(undo(change, shortfall), 0);
    EXPECT_TRUE(shortfall.none());
    EXPECT_EQ(tags(), startTags);
}

// Covers each way an edit can be turned down before it writes. Names are matched with their case:
// "frod" is not the stored "Frod" and counts as gone.
TEST_P(CatalogueTagEdits, RefusedEditsChangeNothingAndSayWhy) {
    const struct {
        const char* what;
        // Takes the calls and the record as arguments, so the table can be built once while every
        // row gets a fresh TagChange.
        std::function<int(DatabaseCalls&, TagChange&)> edit;
        std::string words;
    } cases[] = {
        {"rename onto a stored name (a merge)",
         [](DatabaseCalls& c, TagChange& t) { return c.renameTag("Frod", "Ford", t); },
         "A tag named \"Ford\" exists already; the tag was not renamed."},
        {"rename to the same name", [](DatabaseCalls& c, TagChange& t) { return c.renameTag("Frod", "Frod", t); },
         "A tag named \"Frod\" exists already; the tag was not renamed."},
        {"rename of a tag gone", [](DatabaseCalls& c, TagChange& t) { return c.renameTag("gone", "new", t); },
         "No tag is named \"gone\" any more (another program renamed or deleted it); the tag was not renamed."},
        {"merge of a tag gone", [](DatabaseCalls& c, TagChange& t) { return c.mergeTag("gone", "Ford", t); },
         "No tag is named \"gone\" any more (another program renamed or deleted it); the tags were not merged."},
        {"merge into a tag gone", [](DatabaseCalls& c, TagChange& t) { return c.mergeTag("Frod", "gone", t); },
         "No tag is named \"gone\" any more (another program renamed or deleted it); the tags were not merged."},
        {"merge into itself", [](DatabaseCalls& c, TagChange& t) { return c.mergeTag("Frod", "Frod", t); },
         "A tag cannot be merged into itself; the tags were not merged."},
        {"delete of a tag gone", [](DatabaseCalls& c, TagChange& t) { return c.deleteTag("frod", t); },
         "No tag is named \"frod\" any more (another program renamed or deleted it); the tag was not deleted."},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.what);
        TagChange change;
        // The outer edit is the fixture's capturing helper, the inner one is this row's function.
        EXPECT_NE(edit([&] { return refused.edit(calls, change); }), 0);
        EXPECT_EQ(calls.lastWriteFailure(), refused.words);
        // The error stream has to carry the same sentence as lastWriteFailure plus a line end, and
        // nothing else; a second message would fail here.
        EXPECT_EQ(console.err, refused.words + "\n");
        EXPECT_EQ(console.out, "");
        // A refused edit must leave no record, or a later undo would try to reverse something that
        // never happened.
        EXPECT_TRUE(change.empty());
        EXPECT_EQ(tags(), startTags);
        EXPECT_EQ(linkSet(), startLinks);
        EXPECT_TRUE(adapter.idle(calls));
    }
}

// The undo can split the two tags again because the record tells a link the merge made from one
// that was there before. File a got (1, 5) from the merge, so undo takes it away; b's (2, 5) is
// not in addedLinks, so it stays.
TEST_P(CatalogueTagEdits, MergeMovesEveryLinkAFileCarryingBothKeepsOneAndUndoSplitsThemAgain) {
    TagChange change;
    ASSERT_EQ(edit([&] { return calls.mergeTag("Frod", "Ford", change); }), 0);
    EXPECT_EQ(console.out, "Merged tag \"Frod\" into \"Ford\".\n");
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Ford"}));
    // a gains Ford; b carried both and keeps one link.
    EXPECT_EQ(linkSet(), (Rows{{"1", "1"},
                               {"1", "2"},
                               {"1", "5"},
                               {"2", "1"},
                               {"2", "2"},
                               {"2", "5"},
                               {"3", "1"},
                               {"3", "3"},
                               {"3", "5"}}));
    EXPECT_EQ(change.addedLinks, (std::vector<TagLink>{{1, 5}}));
    // Both Frod links are recorded as removed, also b's, which had no new link made in its place.
    // Without (2, 4) here undo could not give Frod back to b.
    EXPECT_EQ(change.removedLinks, (std::vector<TagLink>{{1, 4}, {2, 4}}));
    EXPECT_EQ(change.removedTags, (std::vector<TagRow>{{4, "Frod"}}));

    UndoShortfall shortfall;
    ASSERT_EQ(undo(change, shortfall), 0);
    EXPECT_TRUE(shortfall.none());
    EXPECT_EQ(tags(), startTags);  // under its old key
    EXPECT_EQ(linkSet(), startLinks);
}

// The count is -1 for a name that is not stored, which covers both the other spelling "ford" and
// Ford after its deletion.
TEST_P(CatalogueTagEdits, DeleteRemovesLinksAndRowAndUndoRestoresBoth) {
    EXPECT_EQ(calls.filesCarryingTag("Ford"), 2);
    EXPECT_EQ(calls.filesCarryingTag("ford"), -1);
    TagChange change;
    ASSERT_EQ(edit([&] { return calls.deleteTag("Ford", change); }), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Frod"}));
    EXPECT_EQ(linkSet(), without(startLinks, {{"2", "5"}, {"3", "5"}}));
    EXPECT_EQ(calls.filesCarryingTag("Ford"), -1);

    UndoShortfall shortfall;
    ASSERT_EQ(undo(change, shortfall), 0);
    EXPECT_TRUE(shortfall.none());
    EXPECT_EQ(tags(), startTags);
    EXPECT_EQ(linkSet(), startLinks);
}

// An undo that can restore only part still returns 0; what is missing is told through the
// shortfall counts and its words.
TEST_P(CatalogueTagEdits, UndoLeavesWhatAnotherProgramChangedAndSaysWhatItCouldNotRestore) {
    {
        SCOPED_TRACE("a deleted tag whose name another program took");
        TagChange change;
        ASSERT_EQ(edit([&] { return calls.deleteTag("Frod", change); }), 0);
        // The name is taken under a new key, 40. Undo cannot add a second Frod, so tag 4 stays
        // away, and the two links (1, 4) and (2, 4) have no tag to return to.
        otherProgram("INSERT INTO Tags (TagUID, TagName) VALUES (40, 'Frod');");
        UndoShortfall shortfall;
        ASSERT_EQ(undo(change, shortfall), 0);
        EXPECT_EQ(shortfall.tagsNotRestored, 1u);
        EXPECT_EQ(shortfall.linksNotRestored, 2u);
        EXPECT_EQ(shortfall.words(),
                  "1 tag was not put back: another tag took the name meanwhile. 2 links were not put back: the file "
                  "or the tag is gone from the catalogue.");
        EXPECT_EQ(query("SELECT TagUID FROM Tags WHERE TagName = 'Frod'"), (Rows{{"40"}}));
        EXPECT_EQ(linkSet(), without(startLinks, {{"1", "4"}, {"2", "4"}}));
        // Frees the name again for the second block. Tag 4 and its two links remain deleted from
        // here on, which is why that block queries only rows of Ford, key 5.
        otherProgram("DELETE FROM Tags WHERE TagUID = 40;");
    }
    {
        SCOPED_TRACE("links of a file another program removed; a tag renamed again");
        TagChange removal, renaming;
        // Records (2, 5) and (3, 5). With file 3 deleted next, undo can put back only the first,
        // giving one link not restored.
        ASSERT_EQ(edit([&] { return calls.removeTagsFromFiles({"Ford"}, {kB, kC}, removal); }), 0);
        otherProgram("DELETE FROM FileTagIntersection WHERE FileUID = 3; DELETE FROM Files WHERE FileUID = 3;");
        UndoShortfall shortfall;
        ASSERT_EQ(undo(removal, shortfall), 0);
        EXPECT_EQ(shortfall.linksNotRestored, 1u);
        EXPECT_EQ(query("SELECT FileUID, TagUID FROM FileTagIntersection WHERE TagUID = 5"), (Rows{{"2", "5"}}));

        ASSERT_EQ(edit([&] { return calls.renameTag("Ford", "Fjord", renaming); }), 0);
        otherProgram("UPDATE Tags SET TagName = 'Fiord' WHERE TagName = 'Fjord';");
        // The undo reverses a rename only while the tag still bears the name the edit gave it. It
        // now reads Fiord and not Fjord, so the newer name stands. The shortfall is the one used
        // above, and just the count of names is checked.
        ASSERT_EQ(undo(renaming, shortfall), 0);
        EXPECT_EQ(shortfall.namesNotRestored, 1u);
        EXPECT_EQ(query("SELECT TagName FROM Tags WHERE TagUID = 5"), (Rows{{"Fiord"}}));
    }
}

TEST_P(CatalogueTagEdits, MergeUndoKeepsALinkAnotherProgramAddedToTheTarget) {
    TagChange change;
    ASSERT_EQ(edit([&] { return calls.mergeTag("Frod", "Ford", change); }), 0);
    // c carried Ford already; another program links c to lib's folder tag x.
    otherProgram("INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (3, 2);");
    // Undo works from the recorded links alone. (3, 2) is not in the record, so it outlives the
    // undo and is no shortfall either.
    UndoShortfall shortfall;
    ASSERT_EQ(undo(change, shortfall), 0);
    EXPECT_TRUE(shortfall.none());
    Rows expected = startLinks;
    // startLinks has three rows for file 1 and four for file 2, so file 3 begins at index 7 with
    // {"3", "1"}; index 8 puts the new row right after it, in linkSet's order.
    expected.insert(expected.begin() + 8, {"3", "2"});
    EXPECT_EQ(linkSet(), expected);
}

// The typed text is split at commas and the spaces around names are dropped. Of the six pairs of
// tag and file, three exist already: Ford on b, and Frod on a and b. Red is new and takes the next
// key, 6.
TEST_P(CatalogueTagEdits, AddTagsRecordsWhatItAddedAndUndoTakesOnlyThatBack) {
    TagChange change;
    // Ford is on b already and Frod is stored: only the new links and the new tag are the save's.
    ASSERT_EQ(edit([&] {
                  return calls.addTagsToFiles(u"Ford, red, Frod", {u"/lib/x/a.stl", u"/lib/x/b.stl"}, change);
              }),
              0);
    EXPECT_EQ(change.addedTags, (std::vector<TagRow>{{6, "red"}}));
    EXPECT_EQ(change.addedLinks, (std::vector<TagLink>{{1, 5}, {1, 6}, {2, 6}}));
    EXPECT_NE(console.out.find("Successfully inserted non-duplicate tags."), std::string::npos);

    // Another program links c to the new tag meanwhile: the tag stays for it.
    otherProgram("INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (3, 6);");
    UndoShortfall shortfall;
    ASSERT_EQ(undo(change, shortfall), 0);
    // The three recorded links go, but deleting red as well would cut off c, so the tag is kept
    // and counted.
    EXPECT_EQ(shortfall.tagsKept, 1u);
    Rows expected = startLinks;
    // File 3's highest tag key so far is 5, so appending keeps the rows sorted.
    expected.push_back({"3", "6"});
    EXPECT_EQ(linkSet(), expected);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Frod", "Ford", "red"}));

    // Without another program's link the new tag goes with the undo.
    otherProgram("DELETE FROM FileTagIntersection WHERE TagUID = 6;");
    // The same change object is used again, and its old record has to be replaced. If red were
    // still in it, this undo would delete red too, now that no file carries it, and the names
    // below would not match.
    ASSERT_EQ(edit([&] { return calls.addTagsToFiles(u"blue", {u"/lib/y/c.stl"}, change); }), 0);
    ASSERT_EQ(undo(change, shortfall), 0);
    EXPECT_TRUE(shortfall.none());
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Frod", "Ford", "red"}));
    EXPECT_EQ(linkSet(), startLinks);
}

// A repeated name counts once, so {"Frod", "Frod"} gives the same files as Frod alone. One unknown
// name empties the result, and so does an empty list, which does not mean all files.
TEST_P(CatalogueTagEdits, FilesByAllTagsCarryEveryNamedTag) {
    const FileEntry a{"a.stl", kA}, b{"b.stl", kB}, c{"c.stl", kC};
    const struct {
        std::vector<std::string> names;
        std::vector<FileEntry> files;
    } cases[] = {
        {{"x"}, {a, b}},
        {{"x", "Frod"}, {a, b}},
        {{"Frod", "Ford"}, {b}},
        {{"Frod", "Ford", "lib"}, {b}},
        {{"lib", "Ford", "y"}, {c}},
        {{"Frod", "Frod"}, {a, b}},
        {{"Frod", "gone"}, {}},
        {{"frod"}, {}},
        {{}, {}},
    };
    for (const auto& row : cases) {
        // Names the failing row, since the loop shares its one expectation among all of them.
        SCOPED_TRACE(testing::PrintToString(row.names));
        ConsoleCapture quiet;
        EXPECT_EQ(calls.getFilesByAllTags(row.names), row.files);
    }
}

// Tag y is on c only, so it is left out rather than listed with 0. Ford counts 1 because of the
// two chosen files only b carries it. The order of the tags is compared as well.
TEST_P(CatalogueTagEdits, TagCountsOfChosenFiles) {
    ConsoleCapture quiet;
    const auto counts = calls.tagCountsOfFiles({kA, kB, "/not/catalogued.stl"});
    std::vector<std::pair<std::string, long long>> seen;
    // Plain pairs can be compared as a whole and printed by gtest when they differ.
    for (const auto& count : counts) seen.emplace_back(count.name, count.files);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, long long>>{{"lib", 2}, {"x", 2}, {"Frod", 2}, {"Ford", 1}}));
    EXPECT_TRUE(calls.tagCountsOfFiles({}).empty());
}

// The trigger makes SQLite abort any delete from Tags. A merge comes to that step after moving its
// links, so the test fails unless the whole edit is rolled back together. The trigger's message
// must reach both the stored failure and the error stream.
TEST_F(SqliteCatalogueTagEdits, AnEditTheEngineRefusesHalfwayStoresNothing) {
    execSql(db(), "CREATE TRIGGER keepTags BEFORE DELETE ON Tags BEGIN SELECT RAISE(ABORT, 'tags are kept'); END;");
    TagChange change;
    EXPECT_NE(edit([&] { return calls.mergeTag("Frod", "Ford", change); }), 0);
    EXPECT_EQ(calls.lastWriteFailure(),
              "The catalogue could not be written (tags are kept); the tags were not merged.");
    EXPECT_TRUE(change.empty());
    EXPECT_EQ(linkSet(), startLinks);  // the links moved before the refusal are back
    EXPECT_EQ(tags(), startTags);
    EXPECT_NE(console.err.find("Failed to delete the tag (dropTag): tags are kept"), std::string::npos);
}

TEST_F(SqliteCatalogueTagEdits, AllOfManyNamesIsCountedPerFile) {
    // More names than one chain of look-ups takes: a carries all of them, b one short.
    std::u16string typed;
    std::vector<std::string> names{"lib", "x"};
    // With lib and x this makes 72 names. The folder tags are already on both files from the
    // import.
    for (int k = 0; k < 70; ++k) {
        typed += u"t" + utf8ToWide(std::to_string(k)) + u",";
        names.push_back("t" + std::to_string(k));
    }
    ConsoleCapture quiet;
    ASSERT_EQ(calls.addTagsToFiles(typed, {u"/lib/x/a.stl"}), 0);
    // Cuts the last four characters, "t69,", so b gets t0 to t68 and carries 71 of the 72 names.
    ASSERT_EQ(calls.addTagsToFiles(typed.substr(0, typed.size() - 4), {u"/lib/x/b.stl"}), 0);
    EXPECT_EQ(calls.getFilesByAllTags(names), (std::vector<FileEntry>{{"a.stl", kA}}));
    // A name that is not stored must still count as one to be met. If it were dropped from the
    // count, a.stl would match again.
    names.push_back("gone");
    EXPECT_TRUE(calls.getFilesByAllTags(names).empty());
}

TEST_F(SqliteCatalogueTagEdits, UndoOnAReadOnlyFileSaysSoAndChangesNothing) {
    TagChange change;
    ASSERT_EQ(edit([&] { return calls.deleteTag("Frod", change); }), 0);
    // Makes SQLite refuse writes on this connection while reads go on. It is set after the delete,
    // which has to be stored for the undo to have work to do.
    execSql(db(), "PRAGMA query_only = ON;");
    UndoShortfall shortfall;
    EXPECT_NE(undo(change, shortfall), 0);
    EXPECT_NE(calls.lastWriteFailure().find("nothing was undone"), std::string::npos);
    execSql(db(), "PRAGMA query_only = OFF;");
    // Frod is still absent, so the failed undo did not put back the tag row on its own.
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Ford"}));
}
