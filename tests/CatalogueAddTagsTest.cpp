#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "core/TextConversion.h"

namespace {

class CatalogueAddTags : public CatalogueTest {
protected:
    CatalogueAddTags() {
        calls.pathForm = platform::PathForm{u"", u'/'};
        import({kA, kB, kC});  // tags lib (1), x (2), y (3)
    }

    int addTags(const std::u16string& text, const std::vector<std::u16string>& paths) {
        ConsoleCapture capture;
        const int result = calls.addTagsToFiles(text, paths);
        capture.stop();
        console = {capture.out, capture.err};
        return result;
    }

    Rows linksOf(const std::string& fileUID) {
        return queryRows(calls.db,
                         "SELECT TagUID FROM FileTagIntersection WHERE FileUID = " + fileUID + " ORDER BY rowid");
    }

    static constexpr const char16_t* kA = u"/lib/x/a.stl";
    static constexpr const char16_t* kB = u"/lib/x/b.stl";
    static constexpr const char16_t* kC = u"/lib/y/c.stl";
    Console console;
};

}  // namespace

TEST_F(CatalogueAddTags, TypedTextIsSplitTrimmedAndEachPairLinkedOnce) {
    EXPECT_EQ(addTags(u"red, blue ,,  red ,green", {kA, kC}), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "red", "blue", "green"}));
    EXPECT_EQ(linksOf("1"), (Rows{{"1"}, {"2"}, {"4"}, {"5"}, {"6"}}));
    EXPECT_EQ(linksOf("3"), (Rows{{"1"}, {"3"}, {"4"}, {"5"}, {"6"}}));
    EXPECT_EQ(console.out,
              "Successfully inserted non-duplicate tags.\n"
              "UTF8File: /lib/x/a.stl\nRowValue: 1\nFileUID: 1\n"
              "UTF8File: /lib/y/c.stl\nRowValue: 3\nFileUID: 3\n");
    EXPECT_EQ(console.err, "");
    EXPECT_TRUE(calls.pendingTags.empty());
}

TEST_F(CatalogueAddTags, OnlyBlanksAndCommasChangeNothing) {
    const Rows before = links();
    EXPECT_EQ(addTags(u" , ,,  ", {kA}), 0);
    EXPECT_EQ(tags().size(), 3u);
    EXPECT_EQ(links(), before);
    EXPECT_EQ(console.out, "No new tags to insert.\nUTF8File: /lib/x/a.stl\nRowValue: 1\nFileUID: 1\n");
}

TEST_F(CatalogueAddTags, TabsAreNotTrimmed) {
    EXPECT_EQ(addTags(u"\tred ", {kA}), 0);
    EXPECT_EQ(tagNames().back(), "\tred");
}

TEST_F(CatalogueAddTags, ATagOneFileCarriesAlreadyStillReachesTheOthers) {
    ASSERT_EQ(addTags(u"red", {kB}), 0);
    EXPECT_EQ(addTags(u"red, blue", {kA, kB, kC}), 0);
    EXPECT_EQ(console.err, "");
    for (const char* file : {"1", "2", "3"}) {
        const Rows linked = linksOf(file);
        EXPECT_NE(std::find(linked.begin(), linked.end(), std::vector<std::string>{"4"}), linked.end()) << file;
        EXPECT_NE(std::find(linked.begin(), linked.end(), std::vector<std::string>{"5"}), linked.end()) << file;
    }
    EXPECT_EQ(queryRows(calls.db, "SELECT COUNT(*) FROM FileTagIntersection WHERE TagUID IN (4, 5)")[0][0], "6");
}

TEST_F(CatalogueAddTags, AFileNotCataloguedIsReportedAndSkipped) {
    EXPECT_EQ(addTags(u"red", {u"/nowhere/z.stl", kB}), 0);
    EXPECT_EQ(console.err, "No file UID found for file: /nowhere/z.stl\nNo FileUID found for file: /nowhere/z.stl\n");
    EXPECT_EQ(linksOf("2").back(), std::vector<std::string>{"4"});
}

TEST_F(CatalogueAddTags, ApostrophesAndNonAsciiNamesAreOrdinaryTags) {
    EXPECT_EQ(addTags(u"Bob's, Grüße, 模型", {kA}), 0);
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y", "Bob's", "Grüße", "模型"}));
    EXPECT_EQ(calls.getTagsForFile("/lib/x/a.stl"), (std::vector<std::string>{"lib", "x", "Bob's", "Grüße", "模型"}));
    // Typing them again finds them stored.
    EXPECT_EQ(addTags(u"Grüße,Bob's", {kB}), 0);
    EXPECT_EQ(tags().size(), 6u);
}

TEST_F(CatalogueAddTags, RealFailureStopsWithTheEngineCode) {
    execSql(calls.db,
            "CREATE TRIGGER refuse BEFORE INSERT ON FileTagIntersection WHEN NEW.FileUID = 2 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(addTags(u"red", {kA, kB, kC}), SQLITE_CONSTRAINT);
    EXPECT_EQ(console.err, "Failed to execute statement: refused\n");
    EXPECT_EQ(linksOf("1").back(), std::vector<std::string>{"4"});  // made before the failure
    EXPECT_EQ(linksOf("3").size(), 2u);                             // never tried
    EXPECT_TRUE(calls.pendingTags.empty());
}

TEST_F(CatalogueAddTags, LastRowOfADuplicatedLocationIsUsed) {
    execSql(calls.db, "INSERT INTO Files (FileName, FileLocation) VALUES ('a.stl', '/lib/x/a.stl')");
    EXPECT_EQ(addTags(u"red", {kA}), 0);
    EXPECT_EQ(console.out,
              "Successfully inserted non-duplicate tags.\nUTF8File: /lib/x/a.stl\nRowValue: 1\n"
              "RowValue: 4\nFileUID: 4\n");
    EXPECT_EQ(linksOf("4"), (Rows{{"4"}}));
}

TEST_F(CatalogueAddTags, WithoutConnectionNothingIsLinked) {
    calls.closeConnection();
    EXPECT_EQ(addTags(u"red", {kA}), 1);
    EXPECT_EQ(console.err,
              "Error preparing query for select: out of memory\n"
              "Error preparing query selectTagCheck for select: out of memory\n"
              "Error preparing tag query for select: out of memory\n"
              "Failed to prepare statement insertIntersect: out of memory\n");
}

TEST_F(CatalogueAddTags, UnreadableFilesFallBackToOneLookUpPerPath) {
    execSql(calls.db, "DROP TABLE Files");
    EXPECT_EQ(addTags(u"red", {kA, kB}), 0);
    EXPECT_EQ(console.err,
              "Error preparing query for select getFileUID: no such table: Files\n"
              "No FileUID found for file: /lib/x/a.stl\n"
              "Error preparing query for select getFileUID: out of memory\n"
              "No FileUID found for file: /lib/x/b.stl\n");
    EXPECT_EQ(console.out,
              "Successfully inserted non-duplicate tags.\n"
              "Query was: SELECT FileUID FROM Files WHERE FileLocation = ?\n"
              "Query was: SELECT FileUID FROM Files WHERE FileLocation = ?\n");
    EXPECT_EQ(calls.db, nullptr);
}

TEST_F(CatalogueAddTags, ATagThatCannotBeStoredIsAFailure) {
    // The same catalogue through a read-only connection: the new tag's insert fails.
    const std::string path = dir.str("catalogue.db");
    calls.closeConnection();
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &calls.db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_NE(addTags(u"brandnew", {kA, kB}), 0);
    EXPECT_NE(console.err.find("Error executing INSERT insertTagSQL: attempt to write a readonly database"),
              std::string::npos)
        << console.err;
    EXPECT_EQ(tagNames(), (std::vector<std::string>{"lib", "x", "y"}));
}
