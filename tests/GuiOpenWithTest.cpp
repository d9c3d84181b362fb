/*
 * Checks how a file from the list is handed to outside programs, from splitting the configured
 * command to telling the user about a failure. The first tests call the parsing functions
 * directly. The others right-click a listed file with a menu choice prepared, while PATH leads to
 * small shell scripts that write down the arguments they were given; the test then polls for that
 * record. A derived fixture swaps the desktop opener for one that only exits with a given status,
 * and runs the FLTK loop until the resulting alert or question arrives.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "app/IniFile.h"
#include "ui/FileList.h"
#include "ui/OpenWith.h"
#include "session/UnpackedMembers.h"
#include "tests/ModelFixtures.h"

using namespace guitest;

namespace {

using Words = std::vector<std::string>;

// splitCommand returns no value on failure and puts the reason in errorText. A blank command is no
// failure at this level: it gives an empty list of words.
TEST(OpenWithCommand, SplitsOnBlanksWithQuotesAndEscapesAndNothingElse) {
    struct Case {
        const char* command;
        Words expected;
    };
    // Inside quotes a backslash escapes only a quote or another backslash, so \n stays two
    // characters. Outside quotes it is an ordinary character, which keeps Windows paths whole.
    // Quotes join with the text they touch, so pre"fix"ed is one word, and "" alone is an empty
    // word. Shell signs such as $( ; | and > have no meaning and stay in their words.
    const Case cases[] = {
        {"slicer {file}", {"slicer", "{file}"}},
        {"  slicer \t --open   {file}  ", {"slicer", "--open", "{file}"}},
        {"\"/opt/My Slicer/run\" \"{file}\"", {"/opt/My Slicer/run", "{file}"}},
        {"say \"a \\\"quoted\\\" \\\\ word\"", {"say", "a \"quoted\" \\ word"}},
        {"say \"keep \\n as is\"", {"say", "keep \\n as is"}},
        {"C:\\Tools\\slicer.exe x\\y", {"C:\\Tools\\slicer.exe", "x\\y"}},
        {"say \"\" pre\"fix\"ed", {"say", "", "prefixed"}},
        {"say $(touch pwned) ; rm -rf x | cat `id` > out",
         {"say", "$(touch", "pwned)", ";", "rm", "-rf", "x", "|", "cat", "`id`", ">", "out"}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        std::string errorText;
        const auto words = splitCommand(c.command, errorText);
        ASSERT_TRUE(words.has_value()) << c.command << ": " << errorText;
        EXPECT_EQ(*words, c.expected) << c.command;
    }
    std::string errorText;
    EXPECT_FALSE(splitCommand("slicer \"{file}", errorText).has_value());
    EXPECT_EQ(errorText, "a double quote is not closed");
}

// Replacement happens after splitting, so a path with blanks or shell signs stays within its one
// word. The placeholder may stand inside a longer word and more than once. If no word contains it,
// the path is added as the last word; {File} does not count, as case matters.
TEST(OpenWithCommand, FileFillsEveryPlaceholderOrComesLast) {
    const std::string file = "/m/a b/$(x).stl";
    EXPECT_EQ(withFile({"slicer", "{file}"}, file), (Words{"slicer", file}));
    EXPECT_EQ(withFile({"slicer", "--input={file}", "-o", "{file}.gcode"}, file),
              (Words{"slicer", "--input=" + file, "-o", file + ".gcode"}));
    EXPECT_EQ(withFile({"slicer", "--open"}, file), (Words{"slicer", "--open", file}));
    EXPECT_EQ(withFile({"slicer", "{File}"}, file), (Words{"slicer", "{File}", file}));
}

TEST(OpenWithCommand, ConfigEntriesKeepTheFileOrder) {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file.
    const auto ini = std::filesystem::temp_directory_path() / ("dravenmoss-openwith-" + std::to_string(::getpid()));
    // Alpha appears twice: it keeps the place of its first line and takes the value of its last,
    // so it comes second with "a2".
    std::ofstream(ini) << "[OpenWith]\nZeta = z {file}\nAlpha = a\nMid = m\nAlpha = a2\n[Window]\nwidth = 9\n";
    IniFile file;
    ASSERT_TRUE(file.load(ini.string()));
    // The entries are held in memory after load, so the file can go before they are asked for.
    std::filesystem::remove(ini);
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(file.entries("OpenWith"), (Entries{{"Zeta", "z {file}"}, {"Alpha", "a2"}, {"Mid", "m"}}));
    EXPECT_TRUE(file.entries("Library").empty());
}

#ifndef _WIN32  // Not on Windows: the stand-in programs are shell scripts.
// Stand-in programs in the test's folder record their arguments, one a line.
class GuiOpenWith : public GuiTest {
protected:
    // The scripts must exist before PATH is changed to the bin folder alone. From then on a bare
    // program name can only lead to one of them, not to a program installed on the machine.
    void SetUp() override {
        GuiTest::SetUp();
        // The value is copied into a string, because the pointer from getenv need not stay valid
        // once setenv has changed the variable.
        savedPath = std::getenv("PATH");
        bin = folder / "bin";
        std::filesystem::create_directories(bin);
        record = (folder / "record").string();
        addRecorder("xdg-open");
        addRecorder("recorder");
        setenv("PATH", bin.c_str(), 1);
        testPrompts.onAlert = [this](const std::string& text) { alerts.push_back(text); };
        // The path holds blanks, an apostrophe, double quotes, a semicolon and a command
        // substitution, each of which would change or split it if a shell read it. No file is
        // created there, since these tests compare only the path handed over.
        location = (folder / "it's a \"model\"" / "$(touch pwned); x.stl").string();
        showFiles({{"x.stl", location}});
    }
    // The environment belongs to the whole process, so PATH is put back for the tests that follow,
    // and the program list is emptied for the same reason.
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        setOpenWithCommands({});
        GuiTest::TearDown();
    }
    // The script writes its own path, the number of arguments and then each argument in brackets,
    // which makes empty ones and blanks visible. It writes to a .tmp file and renames it, so a
    // reader that sees the record sees all of it. /bin/mv is given in full because PATH no longer
    // leads to it.
    void addRecorder(const std::string& name) {
        std::ofstream script(bin / name);
        script << "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '"
               << record << ".tmp'\n/bin/mv '" << record << ".tmp' '" << record << "'\n";
        // The script must be closed before it is run: its text could still be in the buffer, and
        // Linux refuses to execute a file that is open for writing.
        script.close();
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }
    // The program runs on its own, so its record is polled for up to 200 times 25 ms, 5 seconds in
    // all. If none appears the result is an empty string, and the caller's comparison fails
    // instead of hanging.
    std::string waitForRecord() {
        for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The choice has to be in place before the click, since the click opens the menu. An empty
    // choice serves the tests that look only at the menu's entries.
    void choose(const std::string& item) {
        menuChoice = item;
        clickFile(1, FL_RIGHT_MOUSE);
    }
    std::filesystem::path bin;
    std::string savedPath, record, location;
    std::vector<std::string> alerts;
};

#ifndef _WIN32  // Not on Windows: it puts a stand-in xdg-open on the search path; Windows opens files through its
                // shell.
TEST_F(GuiOpenWith, OpenFileHandsThePathToTheDesktopAsOneArgument) {
    choose("Open File");
    EXPECT_EQ(waitForRecord(), (bin / "xdg-open").string() + "\n1\n[" + location + "]\n");
    EXPECT_TRUE(alerts.empty());
}
#endif

TEST_F(GuiOpenWith, SubmenuListsTheProgramsInOrderWithTheirNamesAsWritten) {
    // These names hold characters that FLTK menus treat specially: a slash starts a submenu, &
    // marks a shortcut letter and a leading underscore asks for a divider. Each must still come
    // out as one plain entry; the ampersand is doubled because that is how FLTK shows a single
    // one.
    setOpenWithCommands({{"Zeta/Slicer", "recorder"}, {"R&D", "recorder"}, {"_under", "recorder"}, {"1", "recorder"}});
    choose("");
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], (Words{"Open", "Open File", "Open With", "Zeta/Slicer", "R&&D", "_under", "1", "Add Tags",
                               "Properties", "Remove Tags…"}));
    menus.clear();
    // Without configured programs the "Open With" entry is gone altogether, not left as an empty
    // submenu.
    setOpenWithCommands({});
    choose("");
    EXPECT_EQ(menus.at(0), (Words{"Open", "Open File", "Add Tags", "Properties", "Remove Tags…"}));
}

TEST_F(GuiOpenWith, ProgramGetsExactlyItsArgumentsAndNoShellReadsThem) {
    // The second command splits into the program and nine arguments. The quoted "a b" is one of
    // them, while $(touch pwned) becomes two, and the single quotes around q stay because only
    // double quotes group.
    setOpenWithCommands({{"Other", "recorder {file}"},
                         {"Slicer", "recorder --open \"{file}\" \"a b\" $(touch pwned) ; | 'q' --out={file}.gcode"}});
    choose("Slicer");
    EXPECT_EQ(waitForRecord(), (bin / "recorder").string() + "\n9\n[--open]\n[" + location +
                                   "]\n[a b]\n[$(touch]\n[pwned)]\n[;]\n[|]\n['q']\n[--out=" + location + ".gcode]\n");
    // Had a shell run the touch, the file would be in the current directory or the test's folder,
    // so both are looked at.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(GuiOpenWith, ProgramThatCannotStartIsReportedInTheWindowAndOnTheConsole) {
    struct Case {
        const char* command;
        const char* reason;
    };
    // The two empty cases differ: "" has no words at all, while a pair of quotes between blanks
    // gives one word that is empty, and that is refused with another text.
    const Case cases[] = {
        {"no-such-slicer {file}", "no-such-slicer"},
        {"", "the command is empty"},
        {"  \"\"  ", "empty command"},
        {"recorder \"{file}", "a double quote is not closed"},
    };
    for (const Case& c : cases) {
        alerts.clear();
        setOpenWithCommands({{"Broken", c.command}});
        ConsoleCapture console;
        choose("Broken");
        ASSERT_EQ(alerts.size(), 1u) << c.command;
        // rfind with position 0 can match only at the beginning, so this checks how the alert
        // starts.
        EXPECT_EQ(alerts[0].rfind("Could not open with \"Broken\": ", 0), 0u) << alerts[0];
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << alerts[0];
        EXPECT_EQ(console.err, alerts[0] + "\n");
    }
    // The last command names a recorder that exists, so a missing record also shows that an
    // unclosed quote stops the start.
    EXPECT_FALSE(std::filesystem::exists(record));
}

#ifndef _WIN32  // Not on Windows: it puts a stand-in xdg-open on the search path; Windows opens files through its
                // shell.
// A foreign or hand-edited catalogue's location that is not an absolute path
// (one starting with '-' would be read as an option) starts nothing.
TEST_F(GuiOpenWith, ALocationThatIsNoAbsolutePathStartsNothing) {
    addRecorder("xdg-open");
    setOpenWithCommands({{"Slicer", "recorder {file}"}});
    for (const std::string bad : {"-x.stl", "--help", "models/x.stl"}) {
        showFiles({{"x.stl", bad}});
        // Each of the three ways to open is tried with each location; the second string is how the
        // alert names the program concerned.
        for (const auto& [item, how] : std::vector<std::pair<std::string, std::string>>{
                 {"Open", "the file manager"}, {"Open File", "the default application"}, {"Slicer", "\"Slicer\""}}) {
            alerts.clear();
            ConsoleCapture console;
            choose(item);
            ASSERT_EQ(alerts.size(), 1u) << bad << " " << item;
            EXPECT_EQ(alerts[0], "Could not open with " + how + ": the location \"" + bad +
                                     "\" is not an absolute path, so nothing was started");
            EXPECT_EQ(console.err, alerts[0] + "\n");
        }
    }
    // A program started by mistake would need a moment to leave its record, so its absence means
    // something only after a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(GuiOpenWith, MissingDesktopOpenerIsReported) {
    // The folder named here is not created, so the search for xdg-open finds nothing.
    setenv("PATH", (folder / "empty").c_str(), 1);
    ConsoleCapture console;
    choose("Open File");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Could not open with the default application: ", 0), 0u) << alerts[0];
    EXPECT_NE(alerts[0].find("xdg-open"), std::string::npos) << alerts[0];
    EXPECT_EQ(console.err, alerts[0] + "\n");
}
#endif

#endif

}  // namespace

// A member is handed over unpacked, in the run's private folder, under its own
// name; "Open" shows the folder holding the archive.
TEST_F(GuiOpenWith, AMemberIsUnpackedForTheProgramAndOpenShowsTheArchivesFolder) {
    const std::string hull = "solid hull\nendsolid hull\n";
    const std::string archive = (folder / "Boats" / "Benchy.zip").string();
    std::filesystem::create_directories(folder / "Boats");
    // The catalogue names a member by the archive's path followed by the member's path inside it.
    // Two entries are stored so that the test can tell unpacking one member from unpacking the
    // whole archive.
    writeFile(archive, fixtures::storedZip({{"notes.txt", "not taken"}, {"parts/hull.stl", hull}}));
    showFiles({{"hull.stl", archive + "/parts/hull.stl"}});
    setOpenWithCommands({{"Slicer", "recorder {file}"}});

    choose("Slicer");
    // Below the numbered folder come the archive's name without .zip and then the member's own
    // folders, so the program sees hull.stl under its real name.
    const std::string unpacked = unpackedMembersFolder() + "/1/Benchy/parts/hull.stl";
    EXPECT_EQ(waitForRecord(), (bin / "recorder").string() + "\n1\n[" + unpacked + "]\n");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(readFile(unpacked), hull);
    EXPECT_FALSE(std::filesystem::exists(unpackedMembersFolder() + "/1/Benchy/notes.txt"));
    EXPECT_EQ(std::filesystem::status(unpackedMembersFolder()).permissions(), std::filesystem::perms::owner_all);

    // Without this, waitForRecord would find the slicer's record and return it at once.
    std::filesystem::remove(record);
    choose("Open");
    EXPECT_EQ(waitForRecord(), (bin / "xdg-open").string() + "\n1\n[" + (folder / "Boats").string() + "]\n");

    // A member the archive no longer holds is said in the window.
    writeFile(archive, fixtures::storedZip({{"other.stl", hull}}));
    // The copy unpacked earlier does not stand in for the member: the archive is read again, and
    // the choice ends in an alert.
    choose("Slicer");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("no member parts/hull.stl in " + archive), std::string::npos) << alerts[0];
}

// A stand-in desktop opener that ends as xdg-open does when it fails.
class GuiOpenerFailure : public GuiOpenWith {
protected:
    // Overwrites the recorder that SetUp placed under this name, so "Open" and "Open File" leave
    // no record in these tests.
    void openerEndsWith(int status) {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nexit " << status << "\n";
        script.close();
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    }
    // The window's loop runs while the opener's end is awaited, as it does for the user.
    void waitFor(const std::function<bool()>& seen) {
        // Fl::wait returns early when there are events, so 400 rounds of 0.01 s are about 4
        // seconds if nothing happens. Sleeping instead would not let the loop deliver the news of
        // the opener's end.
        for (int i = 0; i < 400 && !seen(); ++i) Fl::wait(0.01);
    }
};

TEST_F(GuiOpenerFailure, AFailingOpenerIsToldInPlainWordsNamingTheOpenWithPrograms) {
    // This local string hides the fixture's folder of the same name; it is the directory part of
    // the location, which "Open" shows.
    const std::string folder = location.substr(0, location.rfind('/'));
    const std::vector<OpenWithCommand> two = {{"Slicer", "recorder {file}"}, {"Mesh Tool", "recorder"}};
    struct Case {
        const char* item;
        int status;
        std::vector<OpenWithCommand> programs;
        std::string alert;
    };
    // The exit status selects the wording: 2 means not found, 3 no program set up, and others such
    // as 4 a plain failure. Configured programs are suggested for a file, but not for a folder, as
    // the "Open" case with status 3 shows.
    const Case cases[] = {
        {"Open File", 4, {}, "The desktop could not open " + location + ": the program xdg-open started failed."},
        {"Open File", 4, two,
         "The desktop could not open " + location +
             ": the program xdg-open started failed.\n\nThe programs of \"Open With\" may open it: Slicer, Mesh Tool."},
        {"Open File", 2, {}, "The desktop could not open " + location + ": xdg-open did not find it."},
        {"Open File",
         3,
         {},
         "The desktop has no program set up to open " + location +
             ".\n\nSet one up in the desktop's settings, or name one under [OpenWith] in config.ini."},
        {"Open", 3, two, "The desktop has no file manager set up to open the folder " + folder + "."},
        {"Open", 4, {}, "The desktop could not open the folder " + folder + ": the program xdg-open started failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.status));
        alerts.clear();
        openerEndsWith(c.status);
        setOpenWithCommands(c.programs);
        ConsoleCapture console;
        choose(c.item);
        waitFor([&] { return !alerts.empty(); });
        ASSERT_EQ(alerts, std::vector<std::string>{c.alert});
        // The console gets only the first paragraph. For an alert without a blank line find
        // returns npos, and substr then keeps the whole text.
        EXPECT_EQ(console.err, c.alert.substr(0, c.alert.find("\n\n")) + "\n");
    }
    // An opener that succeeds says nothing.
    alerts.clear();
    openerEndsWith(0);
    choose("Open File");
    // A wrong alert would arrive through the event loop, so the loop runs for about half a second
    // before the list is checked.
    for (int i = 0; i < 50; ++i) Fl::wait(0.01);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(GuiOpenerFailure, WithNoProgramOnTheDesktopTheAlertOffersTheOpenWithProgramsAndStartsTheChosenOne) {
    openerEndsWith(3);
    setOpenWithCommands({{"Other", "recorder --other"}, {"Slicer", "recorder --slice {file}"}});
    std::vector<std::pair<std::string, Words>> offered;
    // An index into the offered programs, so 1 is Slicer. The callback captures it by reference,
    // which lets the second half of the test change the reply without setting a new callback.
    int answer = 1;
    testPrompts.onChoose = [&](const std::string& title, const std::string& text, const Words& programs) {
        EXPECT_EQ(title, "Open File");
        offered.emplace_back(text, programs);
        return answer;
    };
    choose("Open File");
    waitFor([&] { return !offered.empty(); });
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].first, "The desktop has no program set up to open " + location +
                                    ".\n\nOpen it with a program of \"Open With\"?");
    EXPECT_EQ(offered[0].second, (Words{"Other", "Slicer"}));
    // The two arguments come from Slicer's own command with the location filled in, so the chosen
    // program was started and not the first in the list.
    EXPECT_EQ(waitForRecord(), (bin / "recorder").string() + "\n2\n[--slice]\n[" + location + "]\n");
    EXPECT_TRUE(alerts.empty());

    // Closed without a choice: nothing is started.
    std::filesystem::remove(record);
    // A negative answer stands for closing the question without a choice.
    answer = -1;
    choose("Open File");
    waitFor([&] { return offered.size() == 2; });
    EXPECT_EQ(offered.size(), 2u);
    // As the question itself has been seen, the loop runs on a little to give an unwanted start
    // time to leave a record.
    for (int i = 0; i < 50; ++i) Fl::wait(0.01);
    EXPECT_FALSE(std::filesystem::exists(record));
}
