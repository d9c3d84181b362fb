/*
 * Feeds the INI reader small texts and compares what comes back. Each format row is written to a
 * real file, loaded and queried, so the whole way from bytes on disk to returned string is
 * covered. Refused loads are judged by their result and by the exact line on standard error.
 * Trimming and integer conversion are called directly, one text at a time.
 */
#include "app/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Asking for an entry that is absent yields the default, so a row expecting "DEF" says the entry
// must not be found. That differs from the row expecting "", where the key is present with an
// empty value.
struct IniCase {
    const char* name;
    const char* content;
    // Empty for entries that stand before any header.
    const char* section;
    const char* key;
    const char* expected;  // value returned with default "DEF"
};

// A second [Window] header starts the section anew: width=1024 is gone and only height=700 can be
// found. With the three BOM bytes in front, the header line does not begin with '[', so it opens
// no section and width=9 is filed under "".
const IniCase kCases[] = {
    {"blanks around equals", "[Window]\nwidth = 1024\nheight=768\n", "Window", "width", "1024"},
    {"no blanks", "[Window]\nwidth = 1024\nheight=768\n", "Window", "height", "768"},
    {"key case matters", "[Window]\nWidth=1024\n", "Window", "width", "DEF"},
    {"header trimmed", "[ Window ]\nwidth=5\n", "Window", "width", "5"},
    {"entry before header", "width=5\n[Window]\n", "", "width", "5"},
    {"entry before header not in Window", "width=5\n[Window]\n", "Window", "width", "DEF"},
    {"repeated header empties section", "[Window]\nwidth=1024\n[Window]\nheight=700\n", "Window", "width", "DEF"},
    {"repeated header keeps later", "[Window]\nwidth=1024\n[Window]\nheight=700\n", "Window", "height", "700"},
    {"comment after value kept", "[Window]\nwidth=1024 ; wide\n", "Window", "width", "1024 ; wide"},
    {"later entry wins", "[Window]\nwidth=1\nwidth=2\n", "Window", "width", "2"},
    {"BOM line is no header", "\xEF\xBB\xBF[Window]\nwidth=9\n", "", "width", "9"},
    {"BOM file has no Window", "\xEF\xBB\xBF[Window]\nwidth=9\n", "Window", "width", "DEF"},
    {"CR LF line ends", "[Window]\r\nwidth=1024\r\n", "Window", "width", "1024"},
    {"empty value stored", "[Window]\nwidth=\n", "Window", "width", ""},
    {"empty key stored", "[Window]\n=7\n", "Window", "", "7"},
    {"more equals in value", "[a]\nk=x=y \"q\"\n", "a", "k", "x=y \"q\""},
    {"comments ignored", "; c\n# d\n[a]\n;k=1\n", "a", ";k", "DEF"},
    {"half header is ignored", "[a]\n[b\nk=1\n", "a", "k", "1"},
    {"empty file", "", "Window", "width", "DEF"},
};

}  // namespace

TEST(IniFile, ReadsEveryFormatRule) {
    TempDir dir;
    for (const IniCase& c : kCases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path() / "config.ini", c.content);
        // A new reader for each row, so that no entry of an earlier row can answer this one.
        IniFile ini;
        ASSERT_TRUE(ini.load(dir.str("config.ini")));
        EXPECT_EQ(ini.get(c.section, c.key, "DEF"), c.expected);
    }
}

TEST(IniFile, MissingFileReportsAndFails) {
    ConsoleCapture console;
    IniFile ini;
    EXPECT_FALSE(ini.load("/nonexistent-folder/config.ini"));
    console.stop();
    EXPECT_EQ(console.err, "Error opening file: /nonexistent-folder/config.ini\n");
    // After a failed load the object can still be asked, and gives the caller's default.
    EXPECT_EQ(ini.get("Window", "width", "800"), "800");
}

// A folder or a file this user may not read counts as missing.
#ifndef _WIN32  // Not on Windows: it runs code in a forked child, and Windows has no fork.
TEST(IniFile, FolderOrUnreadableFileReportsAndFails) {
    TempDir dir;
    // Writing a file below it makes config.ini a folder: the path exists, yet there is no file to
    // read.
    writeFile(dir.path() / "folder" / "config.ini" / "width", "1024");
    writeFile(dir.path() / "closed" / "config.ini", "[Window]\nwidth=1024\n");
    // Every folder on the way is open to the other user; only the file in "closed" is not.
    for (const fs::path& folder : {dir.path(), dir.path() / "folder", dir.path() / "closed"})
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.path() / "closed" / "config.ini", fs::perms::owner_write);
    for (const char* folder : {"folder", "closed"}) {
        SCOPED_TRACE(folder);
        const std::string path = dir.str(std::string(folder) + "/config.ini");
        int exitCode = 0;
        // Permission bits do not hold back root, so the load runs as an unprivileged user, whoever
        // started the tests.
        const std::string err = runAsUnprivilegedUser(
            [&path](int out) {
                // Errors go to standard error, so descriptor 2 is redirected to out, whose text
                // comes back as err.
                dup2(out, 2);
                return IniFile().load(path) ? 0 : 1;
            },
            exitCode);
        EXPECT_EQ(exitCode, 1) << "1: refused, 0: loaded";
        EXPECT_EQ(err, "Error opening file: " + path + "\n");
    }
}
#endif

TEST(IniFile, TrimRemovesOnlyTheBlankSet) {
    EXPECT_EQ(trim(" \t\n\r\f\va b\v\f\r\n\t "), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("\xC2\xA0x"), "\xC2\xA0x");  // a non-breaking space is no blank
}

// Leading spaces and one sign are accepted, then digits up to the first other character, so
// "12abc" gives 12. Without a digit, or outside the range of int, there is no value: 2147483647
// passes, 2147483648 does not.
TEST(IniFile, IntegerConversion) {
    struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"1024", 1024},
        {"  42", 42},
        {"+7", 7},
        {"-3", -3},
        {"1024 ; wide", 1024},
        {"12abc", 12},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"+", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toInteger(c.text), c.value);
    }
}
