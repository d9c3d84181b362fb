// dravenmoss-cli through the real executable, on the catalogue file and on
// the test server: each command, its --json output against the documented
// schema, the exit statuses, a piped and a cancelled import.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ModelFixtures.h"
#ifndef _WIN32
#include "PgTestServer.h"
#endif
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "cli/Json.h"
#include "platform/Platform.h"

// Not on Windows: these drive the executable through POSIX shells (the schema
// check in python3, script(1) for a terminal), cancel with SIGINT and run each
// case on the test server too. The JSON text below is tested everywhere.
#ifndef _WIN32
namespace {

using Lines = std::vector<std::string>;

// The test parameter: each TEST_P below runs once per value.
enum class Store { File, Server };

// The status stays -1 until a run fills it in, so a result never filled cannot pass for a success.
struct CliRunResult {
    int status = -1;
    std::string out, err;
};

// A line end closes a line and does not open another: "a\nb\n" gives a and b, and empty text gives
// no lines at all. Empty lines in between are kept.
Lines linesOf(const std::string& text) {
    Lines lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Keeps a last line that has no line end.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Gives each test its own folder, a small library of three models and one other file, and an empty
// store of the kind the parameter names. Tests reach the store only by running the program, so
// what they read back is what was really stored.
class Cli : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        if (GetParam() == Store::Server) {
            // Comes before the database is created, so a machine without the server does not get
            // that far.
            SKIP_WITHOUT_PG_SERVER();
            database = std::make_unique<PgTestDatabase>();
            catalogue = {"--server", database->conninfo()};
        } else {
            // Only names the path. The file does not exist until an import makes it, and the tests
            // for a cancelled import depend on that.
            catalogue = {"--catalogue", dir.str("catalogue.db")};
        }
        library = dir.path() / "library";
        // Both text and names matter: the folders become tags, and the files hold no triangles, so
        // no thumbnail can be made from them.
        for (const char* model : {"robots/arm/gear.stl", "robots/body.obj", "cars/wheel.stl"})
            writeFile(library / model, "solid x\nendsolid x\n");
        // Counted by an import as looked at, but not taken in with the default extensions.
        writeFile(library / "cars" / "notes.txt", "not a model");
    }

    // The program with the catalogue options and args, run in the test's folder.
    CliRunResult cli(const Lines& args, bool withCatalogue = true) {
        // The catalogue options go before the command and its arguments. Tests that name their own
        // catalogue, or none, pass withCatalogue as false, since two catalogues are a usage error.
        Lines argv{DRAVENMOSS_CLI};
        if (withCatalogue) argv.insert(argv.end(), catalogue.begin(), catalogue.end());
        argv.insert(argv.end(), args.begin(), args.end());
        // The child's working folder is the test's folder, so relative paths such as
        // library/cars/wheel.stl, other.ini or none.db are found there.
        ChildProcess child(argv, dir.str(), dir.str("out"), dir.str("err"));
        CliRunResult run;
        run.status = child.wait(std::chrono::seconds(60));
        // Read only after the wait, when the program has finished writing. The next run uses the
        // same two names, so a result must be taken before then.
        run.out = readFile(dir.path() / "out");
        run.err = readFile(dir.path() / "err");
        return run;
    }

    // The run's --json output against its command's definition in the schema.
    void expectSchema(const CliRunResult& run, const std::string& command) {
        writeFile(dir.path() / "json", run.out);
        // The shell prints the checker's exit status after its output, both streams joined. The
        // text is therefore exactly "0\n" only if the checker succeeded and printed nothing;
        // otherwise its complaint shows in the failure. The quotes keep a two-word command such as
        // tag add as one argument.
        const std::string checked =
            commandOutput("python3 " DRAVENMOSS_SOURCE_DIR "/tests/cli/check_json.py " DRAVENMOSS_SOURCE_DIR
                          "/docs/cli-output.schema.json '" +
                          command + "' " + dir.str("json") + " 2>&1; echo $?");
        EXPECT_EQ(checked, "0\n") << command << ": " << run.out;
    }

    // The absolute form, which is how the program lists files even when they were given as
    // relative paths.
    std::string at(const std::string& model) const { return (library / model).string(); }

    // Expects rather than asserts, because it returns a value and gtest's ASSERT only works in
    // functions returning void.
    CliRunResult imported() {
        CliRunResult run = cli({"import", library.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
    }

    TempDir dir;
    std::filesystem::path library;
    Lines catalogue;
    // Null on the File store; it may be used only where the parameter is Server.
    std::unique_ptr<PgTestDatabase> database;
};

TEST_P(Cli, ImportThenListFilesTagsAndTagThem) {
    const CliRunResult import = imported();
    EXPECT_EQ(import.out, library.string() + ": 4 files looked at\n");  // every file counted, three models
    // A carriage return would mark a progress line, which belongs on a terminal only. This check
    // comes before the next one to name that cause in its message.
    EXPECT_EQ(import.err.find('\r'), std::string::npos) << "a progress line when piped: " << import.err;
    EXPECT_EQ(import.err, "");  // the window's report lines stay off both streams

    const CliRunResult all = cli({"files"});
    EXPECT_EQ(all.status, 0);
    Lines files = linesOf(all.out);
    // Sorted before comparing, so the test does not tie the program to a listing order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Lines{at("cars/wheel.stl"), at("robots/arm/gear.stl"), at("robots/body.obj")}));

    struct Case {
        Lines args;
        Lines expected;  // sorted
    };
    // Several --tag options mean any of them, with or without --any; --all asks for every one. So
    // arm with robots and --all leaves gear.stl, the only file below both folders. --filter
    // ignores case, as BOD finds body.obj, and it narrows what the tags chose. No match is an
    // empty list with status 0, also for a tag that does not exist.
    const Case cases[] = {
        {{"--tag", "arm"}, {at("robots/arm/gear.stl")}},
        {{"--tag", "arm", "--tag", "cars"}, {at("cars/wheel.stl"), at("robots/arm/gear.stl")}},
        {{"--tag", "arm", "--tag", "cars", "--any"}, {at("cars/wheel.stl"), at("robots/arm/gear.stl")}},
        {{"--tag", "arm", "--tag", "robots", "--all"}, {at("robots/arm/gear.stl")}},
        {{"--tag", "arm", "--tag", "cars", "--all"}, {}},
        {{"--tag", "robots", "--filter", "BOD"}, {at("robots/body.obj")}},
        {{"--filter", "e"}, {at("cars/wheel.stl"), at("robots/arm/gear.stl")}},
        {{"--tag", "no such tag"}, {}},
    };
    for (const Case& c : cases) {
        Lines args{"files"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRunResult run = cli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        Lines got = linesOf(run.out);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.args);
    }

    const CliRunResult tags = cli({"tags"});
    EXPECT_EQ(tags.status, 0);
    for (const char* tag : {"library", "robots", "arm", "cars"})
        EXPECT_NE(std::find(linesOf(tags.out).begin(), linesOf(tags.out).end(), tag), linesOf(tags.out).end()) << tag;

    // The two dashes end the tags and begin the paths. One path is relative and one absolute, and
    // both must lead to the catalogued file. "big one" arrives as a single argument and stays a
    // single tag.
    const CliRunResult added =
        cli({"tag", "add", "red", "big one", "--", "library/cars/wheel.stl", at("robots/body.obj")});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "Tags saved to 2 files.\n");
    const CliRunResult ofFile = cli({"tags", "--file", "library/cars/wheel.stl"});
    Lines wheel = linesOf(ofFile.out);
    EXPECT_NE(std::find(wheel.begin(), wheel.end(), "big one"), wheel.end()) << ofFile.out;
    EXPECT_NE(std::find(wheel.begin(), wheel.end(), "red"), wheel.end()) << ofFile.out;
    // Two lines show that the relative path was stored against its file just as the absolute one
    // was.
    EXPECT_EQ(linesOf(cli({"files", "--tag", "big one"}).out).size(), 2u);

    // A file the catalogue does not hold is tagged nowhere: nothing stored, said in words.
    const CliRunResult stray = cli({"tag", "add", "blue", "--", at("cars/notes.txt")});
    EXPECT_EQ(stray.status, 1);
    EXPECT_NE(stray.err.find("Failed to save tags"), std::string::npos) << stray.err;
    EXPECT_EQ(cli({"files", "--tag", "blue"}).out, "");
}

// The steps build on each other: red leaves one file, is merged into blue, blue becomes navy, and
// navy is deleted. Changing one step changes what the later ones start from.
TEST_P(Cli, TagsAreRemovedRenamedMergedAndDeleted) {
    imported();
    ASSERT_EQ(cli({"tag", "add", "red", "blue", "--", at("cars/wheel.stl"), at("robots/body.obj")}).status, 0);
    // Starts the program anew each time, so it sees the stored state and not something remembered
    // by the run before.
    const auto filesTagged = [&](const std::string& tag) {
        Lines got = linesOf(cli({"files", "--tag", tag}).out);
        std::sort(got.begin(), got.end());
        return got;
    };
    // Only wheel.stl is named after the dashes, so body.obj keeps its red.
    const CliRunResult removed = cli({"tag", "remove", "red", "--", "library/cars/wheel.stl"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "Tags removed from 1 file.\n");
    EXPECT_EQ(filesTagged("red"), Lines{at("robots/body.obj")});

    // Onto a tag that exists only with --merge: without it refused, nothing changed.
    const CliRunResult refused = cli({"tag", "rename", "red", "blue"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("give --merge"), std::string::npos) << refused.err;
    EXPECT_EQ(filesTagged("red"), Lines{at("robots/body.obj")});
    // Before the merge body.obj carries red and blue, wheel.stl only blue. Afterwards blue must
    // list each of them once, with no second entry for body.obj.
    const CliRunResult merged = cli({"tag", "rename", "red", "blue", "--merge"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(filesTagged("red"), Lines{});
    EXPECT_EQ(filesTagged("blue"), (Lines{at("cars/wheel.stl"), at("robots/body.obj")}));

    // Spaces around the new name are dropped, and the printed line has to show the name as stored.
    const CliRunResult renamed = cli({"tag", "rename", "blue", " navy "});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "Renamed \"blue\" to \"navy\".\n");
    EXPECT_EQ(filesTagged("navy"), (Lines{at("cars/wheel.stl"), at("robots/body.obj")}));

    const CliRunResult deleted = cli({"tag", "delete", "navy"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    const Lines tags = linesOf(cli({"tags"}).out);
    for (const char* gone : {"red", "blue", "navy"})
        EXPECT_EQ(std::find(tags.begin(), tags.end(), gone), tags.end()) << gone;
    EXPECT_NE(std::find(tags.begin(), tags.end(), "cars"), tags.end());  // the others stay

    // A tag that is not there: a failure in the catalogue's words, nothing printed.
    for (const Lines& args : {Lines{"tag", "delete", "navy"}, Lines{"tag", "rename", "navy", "teal"}}) {
        const CliRunResult gone = cli(args);
        // Status 1 and not 2: the command line was well formed, the catalogue just had no such
        // tag.
        EXPECT_EQ(gone.status, 1) << testing::PrintToString(args);
        EXPECT_NE(gone.err, "") << testing::PrintToString(args);
        EXPECT_EQ(gone.out, "") << testing::PrintToString(args);
    }
}

// --json is given both before and after the command, and both places must work.
TEST_P(Cli, JsonOutputHoldsItsSchema) {
    expectSchema(cli({"--json", "import", library.string()}), "import");
    const CliRunResult files = cli({"files", "--json", "--tag", "arm"});
    expectSchema(files, "files");
    EXPECT_NE(files.out.find("{\"name\":\"gear.stl\",\"location\":\"" + at("robots/arm/gear.stl") + "\"}"),
              std::string::npos)
        << files.out;
    expectSchema(cli({"--json", "tags"}), "tags");
    expectSchema(cli({"--json", "tags", "--file", at("cars/wheel.stl")}), "tags");
    expectSchema(cli({"--json", "tag", "add", "x", "--", at("cars/wheel.stl")}), "tag add");
    // Taking x from its only file leaves the tag itself stored, which is what lets the rename to y
    // on the next line find it. The delete then needs y, so these runs cannot change places.
    expectSchema(cli({"--json", "tag", "remove", "x", "--", at("cars/wheel.stl")}), "tag remove");
    expectSchema(cli({"--json", "tag", "rename", "x", "y"}), "tag rename");
    expectSchema(cli({"--json", "tag", "delete", "y"}), "tag delete");
    // Done after the tag commands, which use wheel.stl; it gives check a finding to report.
    std::filesystem::remove(library / "cars" / "wheel.stl");
    const CliRunResult check = cli({"--json", "check"});
    expectSchema(check, "check");
    EXPECT_NE(check.out.find("\"finding\":\"missing\""), std::string::npos) << check.out;
}

// Two kinds of missing file are set up. The folder of wheel.stl is still there, held by notes.txt,
// so the file itself is gone. For gear.stl the whole folder is absent, and such files are reported
// but not removed.
TEST_P(Cli, CheckListsTheGoneFilesAndRemovesThoseNotBelowAnAbsentFolder) {
    imported();
    std::filesystem::remove(library / "cars" / "wheel.stl");
    std::filesystem::remove_all(library / "robots" / "arm");  // gear.stl's folder is gone with it
    const CliRunResult check = cli({"check"});
    EXPECT_EQ(check.status, 0) << check.err;
    Lines missing = linesOf(check.out);
    std::sort(missing.begin(), missing.end());
    // Each finding is one line: the path, a tab, then the word for what was found.
    EXPECT_EQ(missing, (Lines{at("cars/wheel.stl") + "\tmissing", at("robots/arm/gear.stl") + "\tmissing"}));
    EXPECT_EQ(check.err, "");

    // Of the two missing files one is removed and one kept. The notice about the kept one goes to
    // the error stream, so the standard output remains pure JSON.
    const CliRunResult removed = cli({"check", "--remove", "--json"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(removed.out.find("\"removed\":1,\"kept\":1"), std::string::npos) << removed.out;
    EXPECT_NE(removed.err.find("Kept 1 file below " + at("robots/arm")), std::string::npos) << removed.err;
    Lines left = linesOf(cli({"files"}).out);
    std::sort(left.begin(), left.end());
    // gear.stl is still catalogued although its file is gone from the disk.
    EXPECT_EQ(left, (Lines{at("robots/arm/gear.stl"), at("robots/body.obj")}));
}

// Four models are imported: the cube, which can be drawn, and three without triangles. The first
// run makes one thumbnail and reports three failures; the second finds all four results in the
// cache.
TEST_P(Cli, ThumbnailsMakeWhatTheCacheLacksAndCountWhatFailed) {
    fixtures::writeCubeStl(at("cube.stl"), 10.0f);  // the rest hold no triangles: each fails, and is said so
    imported();
    // Sends the child's cache into the test's folder, so the user's own thumbnails are neither
    // counted nor changed. It is set in this process and inherited by the child.
    setenv("XDG_CACHE_HOME", dir.str("cache").c_str(), 1);
    const CliRunResult first = cli({"--json", "thumbnails"});
    const CliRunResult again = cli({"thumbnails"});
    // Comes before the skip and the checks, so the setting does not leak into later tests
    // whichever way this one ends.
    unsetenv("XDG_CACHE_HOME");
    // Only this one message counts as a missing renderer; another failure with status 1 goes on to
    // fail the checks below.
    if (first.status == 1 && first.err.find("Thumbnails cannot be made") != std::string::npos)
        GTEST_SKIP() << "no offscreen renderer here: " << first.err;
    EXPECT_EQ(first.status, 0) << first.err;
    expectSchema(first, "thumbnails");
    EXPECT_NE(first.out.find("\"made\":1,\"cached\":0,\"failedBefore\":0"), std::string::npos) << first.out;
    // One line for each file that could not be drawn.
    EXPECT_EQ(linesOf(first.err).size(), 3u) << first.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "cache" / "thumbnails"));
    // The three failures are still counted, from their entries in the cache, while the cube moves
    // from made to already there.
    EXPECT_EQ(again.out, "0 made, 1 already there, 3 failed, 0 not on the disk\n");
    EXPECT_EQ(again.err, "");  // a fresh fail entry is not tried, nor said, again
}

// Status 2 stands for a command line that cannot be carried out as written, status 1 for a proper
// command that failed. In both cases the reason is on the error stream and standard output stays
// empty, so a script reading it gets no half result.
TEST_P(Cli, FailuresExitOneAndWrongUsageTwo) {
    struct Case {
        Lines args;
        bool withCatalogue;
        int status;
        std::string said;  // on the error stream
    };
    // Rows with withCatalogue false either give their own catalogue options or need them to be
    // missing. A password is refused in both forms of the connection text, the key=value one and
    // the URI, before anything connects.
    const Case cases[] = {
        {{}, false, 2, "no command given"},
        {{"files"}, false, 2, "no catalogue: give --catalogue FILE or --server CONNINFO"},
        {{"--catalogue", "a.db", "--server", "x", "files"}, false, 2, "--catalogue and --server name two catalogues"},
        {{"bogus"}, true, 2, "unknown command bogus"},
        {{"tag", "move", "x"}, true, 2, "unknown command tag move"},
        {{"tag", "remove", "x"}, true, 2, "tag remove needs -- and the files' paths"},
        {{"tag", "rename", "x"}, true, 2, "tag rename needs OLD and NEW"},
        {{"tag", "delete", "x", "y"}, true, 2, "tag delete needs one tag"},
        {{"tag", "delete", "x", "--merge"}, true, 2, "unknown option --merge for tag delete"},
        {{"import"}, true, 2, "import needs a folder"},
        {{"files", "--tag"}, true, 2, "--tag needs a tag name"},
        {{"files", "--sideways"}, true, 2, "unknown option --sideways for files"},
        {{"tags", "extra"}, true, 2, "tags takes no argument extra"},
        {{"tag", "add", "red", "x.stl"}, true, 2, "tag add needs -- and the files' paths"},
        {{"--config"}, true, 2, "--config needs a value"},
        {{"--server", "host=h dbname=d password=secret", "files"}, false, 2, "--server carries a password"},
        {{"--server", "postgresql://ann:secret@h/d", "files"}, false, 2, "--server carries a password"},
        {{"import", "no such folder"}, true, 1, "no such folder: not a folder"},
        {{"--config", "missing.ini", "files"}, true, 1, "Cannot read the settings file missing.ini."},
    };
    for (const Case& c : cases) {
        const CliRunResult run = cli(c.args, c.withCatalogue);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args) << run.err;
        // Looks for the words anywhere in the error text, so a usage hint around them does not
        // matter.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << testing::PrintToString(c.args) << run.err;
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.args);
    }
    // A catalogue that cannot be opened fails differently on each store, so this part follows the
    // parameter.
    if (GetParam() == Store::File) {
        const CliRunResult missing = cli({"--catalogue", "none.db", "files"}, false);
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, "No catalogue at none.db.\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.db"));  // only an import makes one
    } else {
        const CliRunResult refused = cli({"--server", database->conninfo("nobody"), "files"}, false);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(linesOf(refused.err).size(), 1u) << "said once: " << refused.err;
    }
}

// Help is asked for without a catalogue and must still end with 0, unlike the same run with no
// command, which is a usage error.
TEST_P(Cli, HelpForTheProgramAndEachCommand) {
    const CliRunResult program = cli({"--help"}, false);
    EXPECT_EQ(program.status, 0);
    for (const char* command : {"import DIR", "files [--tag", "tags [--file", "tag add TAG", "tag remove TAG",
                                "tag rename OLD NEW", "tag delete TAG", "check [--remove]", "thumbnails", "PGPASSWORD"})
        EXPECT_NE(program.out.find(command), std::string::npos) << command;
    for (const Lines& args :
         {Lines{"import", "--help"}, Lines{"files", "--help"}, Lines{"tags", "--help"}, Lines{"tag", "add", "--help"},
          Lines{"tag", "remove", "--help"}, Lines{"tag", "rename", "--help"}, Lines{"tag", "delete", "--help"},
          Lines{"check", "--help"}, Lines{"thumbnails", "--help"}}) {
        const CliRunResult run = cli(args, false);
        EXPECT_EQ(run.status, 0);
        // The tag commands have two words, so both are needed to match the usage line: tag add,
        // not tag.
        const std::string command = args[0] == "tag" ? "tag " + args[1] : args[0];
        // rfind with position 0 can match only at the very start, so this tests a prefix without
        // searching the rest.
        EXPECT_EQ(run.out.rfind("Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) " + command, 0), 0u)
            << run.out;
    }
}

// config.ini is picked up from the working folder with no option given, while --config names
// another file to use in its place. The first import therefore takes only body.obj, the second
// adds notes.txt to the same catalogue.
TEST_P(Cli, ConfigIniChoosesTheImportsExtensionsAndFolderTags) {
    writeFile(dir.path() / "config.ini", "[Library]\nextensions = obj\n");
    EXPECT_EQ(cli({"import", library.string()}).status, 0);
    EXPECT_EQ(cli({"files"}).out, at("robots/body.obj") + "\n");
    writeFile(dir.path() / "other.ini", "[Library]\nextensions = txt\n");
    EXPECT_EQ(cli({"--config", "other.ini", "import", library.string()}).status, 0);
    EXPECT_EQ(cli({"files", "--filter", "notes"}).out, at("cars/notes.txt") + "\n");
    // From the chosen folder down, as the window imports with the same key: no folder above it is a tag.
    writeFile(dir.path() / "chosen.ini", "[Library]\nextensions = stl\nfolder_tags = chosen\n");
    // A third catalogue file, so the tags of the two imports before cannot show up in the result.
    // It is a file on both stores, hence withCatalogue is false.
    const CliRunResult fresh =
        cli({"--catalogue", dir.str("chosen.db"), "--config", "chosen.ini", "import", "library"}, false);
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    Lines tags = linesOf(cli({"--catalogue", dir.str("chosen.db"), "tags"}, false).out);
    std::sort(tags.begin(), tags.end());
    // The exact list proves that the folders above library, those of the temporary directory, gave
    // no tags.
    EXPECT_EQ(tags, (Lines{"arm", "cars", "library", "robots"}));
}

// An interrupted import must end in an orderly way with status 1, say so last, and leave a
// catalogue that opens and is empty.
TEST_P(Cli, CtrlCCancelsAnImportWithNothingStored) {
    // Enough files that the import is still walking or storing when the interrupt comes.
    for (int folder = 0; folder < 200; ++folder)
        for (int file = 0; file < 200; ++file)
            writeFile(library / "many" / std::to_string(folder) / (std::to_string(file) + ".stl"), "");
    // Built by hand because cli would wait for the program to end, and the signal has to be sent
    // while it runs.
    Lines argv{DRAVENMOSS_CLI};
    argv.insert(argv.end(), catalogue.begin(), catalogue.end());
    argv.insert(argv.end(), {"import", library.string()});
    ChildProcess child(argv, dir.str(), dir.str("out"), dir.str("err"));
    // The interrupt is caught from before the catalogue is opened; until then
    // (the program's start) it would end the program.
    const auto opening = [&] {
        // On the file store the catalogue's file appears as it is opened. On the server the sign
        // is a connection to the test database other than the one asking, which pg_backend_pid
        // leaves out of the count.
        if (GetParam() == Store::File) return platform::pathExists(dir.str("catalogue.db"));
        return database->rows("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database->name() +
                              "' AND pid <> pg_backend_pid()") != PgRows{{"0"}};
    };
    // Up to 5000 pauses of 2 ms, so at least 10 seconds before giving up; the signal is sent then
    // in any case and the status check shows what came of it.
    for (int wait = 0; wait < 5000 && !opening(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(child.pid(), SIGINT);
    const int status = child.wait(std::chrono::seconds(60));
    const std::string err = readFile(dir.path() / "err");
    // Status 0 would mean that the import finished first. Asserted, since the texts read below say
    // nothing about a cancel if none happened.
    ASSERT_EQ(status, 1) << "the import ended before the interrupt, or the interrupt ended the program: " << err;
    // The store's own words for the stopped write may come before it.
    const std::string cancelled = "Import cancelled: nothing was stored.\n";
    // Compares only the end of the text. The min keeps the subtraction from wrapping below zero
    // when the text is shorter than the sentence, in which case the whole text is compared and
    // shown.
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), cancelled.size())), cancelled) << err;
    EXPECT_EQ(readFile(dir.path() / "out"), "");
    // Opening the catalogue again must work, and not even the three small models may be in it.
    const CliRunResult files = cli({"files"});
    EXPECT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(files.out, "");
}

TEST_P(Cli, OnATerminalTheImportDrawsItsProgressLine) {
    // script(1) gives the program a terminal for its streams.
    std::string command = "script -qec '" DRAVENMOSS_CLI;
    // The double quotes sit inside the single-quoted command for script, so a connection text with
    // spaces stays one argument for the program.
    for (const std::string& arg : catalogue) command += " \"" + arg + "\"";
    command += " import " + library.string() + "' /dev/null";
    const std::string shown = commandOutput("cd " + dir.str() + " && " + command);
    // The carriage return redraws the line in place. It is the counterpart of the piped import,
    // where none may appear.
    EXPECT_NE(shown.find("\rWalking: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(library.string() + ": 4 files looked at"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Stores, Cli, ::testing::Values(Store::File, Store::Server),
                         [](const ::testing::TestParamInfo<Store>& info) {
                             // Gives readable test names, such as
                             // Stores/Cli.JsonOutputHoldsItsSchema/Server, instead of a number at
                             // the end.
                             return info.param == Store::File ? "File" : "Server";
                         });

}  // namespace
#endif

namespace {

TEST(CliJson, TextIsEscapedAndInvalidUtf8Replaced) {
    struct Case {
        std::string text, json;
    };
    // Valid UTF-8 passes through unchanged, control characters are escaped, and bad bytes become
    // U+FFFD, written here as EF BF BD. A cut-off C3 gives one of them. The overlong pair C0 AF
    // gives two and the encoded surrogate ED A0 80 three, one for each byte, because none of those
    // bytes can begin or continue a valid character there.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\ back", "\"quote \\\" and \\\\ back\""},
        {"tab\tline\nbell\x07", "\"tab\\tline\\nbell\\u0007\""},
        {"gr\xC3\xBCn \xE2\x80\x94 \xF0\x9F\x99\x82", "\"gr\xC3\xBCn \xE2\x80\x94 \xF0\x9F\x99\x82\""},
        {"cut \xC3", "\"cut \xEF\xBF\xBD\""},
        {"lone \x80 and overlong \xC0\xAF", "\"lone \xEF\xBF\xBD and overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonText(c.text), c.json) << c.text;
    // The values must already be JSON: 1 goes in as a number, and "x" needs its quotes from the
    // caller. Only then do the pieces fit together, and an empty array stays [].
    EXPECT_EQ(jsonObject({{"a", jsonArray({})}, {"b", jsonArray({"1", "\"x\""})}}), "{\"a\":[],\"b\":[1,\"x\"]}");
}

}  // namespace
