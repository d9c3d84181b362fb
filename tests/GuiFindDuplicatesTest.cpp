/*
 * Drives the duplicates window over a small real catalogue: five files are written to the test's
 * folder and opened, then browser lines are selected and the buttons' callbacks fired directly.
 * The fixture first waits until the background fingerprints are done, because the groups are
 * expected as soon as the window opens. A single test carries one window through listing, merging
 * tags and removing a copy, so each step starts from what the step before it left.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/FindDuplicates.h"
#include "app/RunFileLoader.h"
#include "ui/ListFingerprints.h"

using namespace guitest;

namespace {

using Texts = std::vector<std::string>;

// Two copies of one model (tagged "x" and "y"), one model of its own, and two
// empty files.
class GuiFindDuplicates : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Each stream is a temporary, so its file is flushed and closed at the end of the
        // statement, before the catalogue is opened.
        for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{{"a.stl", "solid same"},
                                                                                            {"b.stl", "solid same"},
                                                                                            {"c.stl", "solid own"},
                                                                                            {"e.stl", ""},
                                                                                            {"f.stl", ""}})
            std::ofstream(folder / name) << content;
        // The last list links files to tags by position counted from 1: {1, 1} gives a.stl the tag
        // x and {2, 2} gives b.stl the tag y. The other three files carry no tag.
        path = openCatalogue({{{"a.stl", at("a.stl")},
                               {"b.stl", at("b.stl")},
                               {"c.stl", at("c.stl")},
                               {"e.stl", at("e.stl")},
                               {"f.stl", at("f.stl")}},
                              {"x", "y"},
                              {{1, 1}, {2, 2}}});
        // The fingerprints the window made in the background after the open.
        while (catalogueFingerprints().running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void TearDown() override {
        stopFingerprints();
        GuiTest::TearDown();
    }
    std::string at(const std::string& name) { return (folder / name).string(); }
    // Looks through the direct children only and returns the first browser, or null when there is
    // none, which the caller asserts on.
    Fl_Browser* list(Fl_Window* window) {
        for (int i = 0; i < window->children(); ++i)
            if (auto* browser = dynamic_cast<Fl_Browser*>(window->child(i))) return browser;
        return nullptr;
    }
    static Texts lines(Fl_Browser* browser) {
        Texts texts;
        for (int line = 1; line <= browser->size(); ++line) texts.emplace_back(browser->text(line));
        return texts;
    }
    std::string path;
};

}  // namespace

TEST_F(GuiFindDuplicates, ListsTheCopiesMergesTheirTagsAndRemovesAChosenCopyFromTheCatalogueOnly) {
    findDuplicatesCallback(nullptr, nullptr);
    Fl_Window* window = onlyShown("Find Duplicates");
    ASSERT_NE(window, nullptr);
    Fl_Browser* browser = list(window);
    ASSERT_NE(browser, nullptr);
    // "solid same" is 10 characters long, hence the 10 bytes. c.stl has no equal, so it appears
    // nowhere in the list.
    EXPECT_EQ(lines(browser), (Texts{"2 copies, 10 bytes each", "    a.stl\t" + at("a.stl") + "\tx",
                                     "    b.stl\t" + at("b.stl") + "\ty"}));
    auto* summary = dynamic_cast<Fl_Box*>(window->child(0));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(std::string(summary->label()), "1 group of copies. 2 files of 0 bytes not listed (all alike).");

    // The group's heading chosen: both copies get x and y.
    browser->select(1);
    childLabelled<Fl_Button>(window, "Merge Tags")->do_callback();
    EXPECT_EQ(lines(browser)[1], "    a.stl\t" + at("a.stl") + "\tx, y");
    EXPECT_EQ(lines(browser)[2], "    b.stl\t" + at("b.stl") + "\tx, y");

    // b's line chosen: its row goes, the file on the disk stays, no group is left.
    browser->deselect();
    browser->select(3);
    ConsoleCapture quiet;
    childLabelled<Fl_Button>(window, "Remove from Catalogue")->do_callback();
    quiet.stop();
    EXPECT_TRUE(testPrompts.alerts.empty()) << testPrompts.alerts.front();
    EXPECT_TRUE(std::filesystem::exists(at("b.stl")));
    EXPECT_EQ(names(shownFiles()), (Texts{"a.stl", "c.stl", "e.stl", "f.stl"}));
    EXPECT_EQ(browser->size(), 0);
    EXPECT_EQ(std::string(summary->label()), "No duplicates found. 2 files of 0 bytes not listed (all alike).");
    window->hide();
    delete window;
}
