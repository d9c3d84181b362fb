// The real executable started with a model on its command line, directly and
// through the menu's launcher, watched from outside: the pane's pixels, the
// highlighted line of "Files", the alert of a path it cannot show.
#include "GuiTestSupport.h"  // before ProcessSupport.h: GoogleTest before X11
#include "ModelFixtures.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

#include <cstdlib>
#include <sstream>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kSource = DRAVENMOSS_SOURCE_DIR;

// Where the shipped config.ini puts the widgets (1010 x 720).
constexpr const char* kPaneBox = "500 30 500 580";
constexpr const char* kTagsForFileBox = "272 602 196 96";
constexpr int kFilesX = 272, kFilesTop = 72, kFilesWidth = 180;

std::string xdo(const std::string& script) {
    return commandOutput("bash -c '. " + kSource + "/tests/e2e/xdo.sh; " + script + "' 2>&1");
}

int pixels(const std::string& command, const std::string& shot, const std::string& box, const std::string& extra = "") {
    const std::string out =
        commandOutput("python3 " + kSource + "/tests/e2e/pixels.py " + command + " " + shot + " " + box + " " + extra);
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// The program started in `folder` with `argv`, its output in files there.
class Session {
public:
    Session(const std::vector<std::string>& argv, const fs::path& folder) : folder_(folder) {
        program_ = std::make_unique<ChildProcess>(argv, folder.string(), (folder / "out.txt").string(),
                                                  (folder / "err.txt").string());
        window_ = waitForWindow("Dravenmoss");
    }
    const std::string& window() const { return window_; }
    std::string out() const { return readFile(folder_ / "out.txt"); }
    std::string err() const { return readFile(folder_ / "err.txt"); }
    bool alive() { return kill(program_->pid(), 0) == 0 && waitpid(program_->pid(), nullptr, WNOHANG) == 0; }

    // A screenshot of the main window.
    std::string shot() {
        const std::string file = shots_.str("shot.png");  // a folder whose name needs no quoting
        commandOutput("import -window " + window_ + " " + file);
        return file;
    }
    // Pixels of the render pane that are not its clear colour, once the model
    // is drawn (waiting up to five seconds).
    int paneDrawn() {
        int drawn = 0;
        for (int i = 0; i < 20 && drawn <= 2000; ++i) {
            std::this_thread::sleep_for(250ms);
            drawn = pixels("not-colour", shot(), kPaneBox, "127,127,255");
        }
        return drawn;
    }
    // Lines 1 to `count` of "Files" that are highlighted (filled blue).
    std::vector<int> highlightedLines(int count, int lineHeight) {
        const std::string file = shot();
        std::vector<int> lines;
        for (int line = 1; line <= count; ++line) {
            const int top = kFilesTop + (line - 1) * lineHeight + 2;
            const std::string band = std::to_string(kFilesX) + " " + std::to_string(top) + " " +
                                     std::to_string(kFilesWidth) + " " + std::to_string(lineHeight - 4);
            const int area = kFilesWidth * (lineHeight - 4);
            if (area - pixels("not-colour", file, band, "0,0,255") > area / 2) lines.push_back(line);
        }
        return lines;
    }
    void selectDatabase(const std::string& path) {
        const std::string log =
            xdo("xdo_menu " + window_ + " 1 2; d=$(xdo_dialog " + window_ + ") && xdo_choose \"$d\" save " + path);
        for (int i = 0; i < 50 && out().find("Selected Database: " + path) == std::string::npos; ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_NE(out().find("Selected Database: " + path), std::string::npos) << log << err();
    }
    // The dialog shown over the main window, waiting up to five seconds.
    std::string dialog() {
        const std::string id = xdo("XDO_T=5 xdo_dialog");
        return id.find("xdo_dialog:") == std::string::npos ? id.substr(0, id.find('\n')) : "";
    }
    void dismiss(const std::string& dialog) { xdo("xdo_focus " + dialog + "; xdotool key Return; xdo_gone " + dialog); }
    // Escape on the main window ends the program (keys to "Tag Filter:" first).
    int quit() {
        xdo("xdo_focus " + window_ + "; xdo_click " + window_ + " 100 460; xdotool key Escape");
        return program_->wait();
    }

private:
    fs::path folder_;
    TempDir shots_;
    std::unique_ptr<ChildProcess> program_;
    std::string window_;
};

// The shipped config.ini with the list's thumbnails off, so lines keep the height the
// highlight check reads them at.
void writeShippedConfig(const fs::path& folder) {
    std::string config = readFile(kSource + "/config.ini");
    const std::string on = "thumbnails = on";
    const auto at = config.find(on);
    ASSERT_NE(at, std::string::npos) << "the shipped config.ini no longer turns thumbnails on";
    config.replace(at, on.size(), "thumbnails = off");
    writeFile(folder / "config.ini", config);
}

// Three catalogued models; the second carries the tags "printer" and "bracket".
class DesktopCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        writeShippedConfig(dir.path());
        for (const char* name : {"alpha.stl", "bracket.stl", "gamma.stl"}) {
            models.push_back(dir.str(std::string("models/") + name));
            writeFile(models.back(), "");
            fixtures::writeCubeStl(models.back(), 20.0f, 0.0f);
        }
        guitest::createCatalogue(dir.str("catalogue.db"),
                                 {{{"alpha.stl", models[0]}, {"bracket.stl", models[1]}, {"gamma.stl", models[2]}},
                                  {"printer", "bracket"},
                                  {{2, 1}, {2, 2}}});
    }
    TempDir dir;
    std::vector<std::string> models;
};

TEST_F(DesktopCommandLine, ACataloguedModelIsShownAndItsLineChosenOnceTheCatalogueIsOpen) {
    Session session({DRAVENMOSS_EXE, "--ignored-option", models[1], models[2]}, dir.path());
    ASSERT_FALSE(session.window().empty()) << session.err();
    EXPECT_GT(session.paneDrawn(), 2000) << session.out() << session.err();

    session.selectDatabase(dir.str("catalogue.db"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(session.highlightedLines(3, 16), std::vector<int>{2});
    EXPECT_GT(pixels("ink", session.shot(), kTagsForFileBox), 50) << "no tags in \"Tags for File\"";
    EXPECT_GT(session.paneDrawn(), 2000);
    EXPECT_EQ(session.err().find("Cannot show"), std::string::npos) << session.err();
    EXPECT_EQ(session.quit(), 0);
}

TEST_F(DesktopCommandLine, AModelOutsideTheCatalogueIsShownWithNothingChosen) {
    const std::string outside = dir.str("elsewhere/outside.stl");
    writeFile(outside, "");
    fixtures::writeCubeStl(outside, 20.0f, 0.0f);
    Session session({DRAVENMOSS_EXE, outside}, dir.path());
    ASSERT_FALSE(session.window().empty()) << session.err();
    session.selectDatabase(dir.str("catalogue.db"));
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(session.paneDrawn(), 2000) << session.out() << session.err();
    EXPECT_EQ(session.highlightedLines(3, 16), std::vector<int>{});
    EXPECT_EQ(pixels("ink", session.shot(), kTagsForFileBox), 0);
    EXPECT_EQ(session.quit(), 0);
}

// Each path gives an alert and an error line, and the program works on.
TEST_F(DesktopCommandLine, APathItCannotShowIsReportedAndTheProgramGoesOn) {
    writeFile(dir.path() / "garbage.stl", "this is no model at all\n");
    fs::create_directories(dir.path() / "folder.stl");
    const struct {
        std::string argument;
        std::string errorLine;
    } cases[] = {
        {"missing.stl", "Cannot show " + dir.str("missing.stl") + ": no such file"},
        {dir.str("folder.stl"), "Cannot show " + dir.str("folder.stl") + ": a folder, not a model file"},
        {"garbage.stl", "Cannot show " + dir.str("garbage.stl") + ": ERROR::ASSIMP::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Session session({DRAVENMOSS_EXE, c.argument}, dir.path());
        ASSERT_FALSE(session.window().empty()) << session.err();
        const std::string alert = session.dialog();
        ASSERT_FALSE(alert.empty()) << "no alert; stderr: " << session.err();
        EXPECT_EQ(session.err().rfind(c.errorLine, 0), 0u) << session.err();
        session.dismiss(alert);
        ASSERT_TRUE(session.alive()) << session.err();
        EXPECT_EQ(session.quit(), 0);
    }
}

// The launcher starts the program in the data folder: a relative path (here
// with a blank and letters beyond ASCII) must still name the file the user
// meant, and a file manager's address of it works too.
TEST_F(DesktopCommandLine, TheLauncherPassesRelativePathsAndFileAddressesOfTheCallersFolder) {
    const fs::path bin = dir.path() / "install" / "bin";
    fs::create_directories(bin);
    fs::copy_file(kSource + "/desktop/dravenmoss-launch", bin / "dravenmoss-launch");
    fs::create_symlink(DRAVENMOSS_EXE, bin / "dravenmoss");
    writeShippedConfig(dir.path() / "install" / "share" / "dravenmoss");
    const fs::path caller = dir.path() / "Mes modèles 3D";
    const std::string model = (caller / "Würfel 1.stl").string();
    writeFile(model, "");
    fixtures::writeCubeStl(model, 20.0f, 0.0f);
    const std::string address = "file://" + dir.str() + "/Mes%20mod%C3%A8les%203D/W%C3%BCrfel%201.stl";

    setenv("XDG_DATA_HOME", dir.str("data").c_str(), 1);
    for (const std::string& argument : {std::string("Würfel 1.stl"), address}) {
        SCOPED_TRACE(argument);
        Session session({(bin / "dravenmoss-launch").string(), argument}, caller);
        ASSERT_FALSE(session.window().empty()) << session.err();
        EXPECT_GT(session.paneDrawn(), 2000) << session.out() << session.err();
        EXPECT_EQ(session.err().find("Cannot show"), std::string::npos) << session.err();
        EXPECT_EQ(session.quit(), 0);
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "dravenmoss" / "config.ini"));
}

}  // namespace
