// The "Files" list against the toolkit's own multi browser: the same mouse
// and key events, sent to both through handle(), must give the same current
// line, the same highlighted lines and the same callbacks, which is all that
// fileBrowserCallback reads.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Multi_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <memory>
#include <string>
#include <vector>

#include "ui/FileListBrowser.h"

namespace {

// What a callback saw: the current line and the highlighted lines.
struct Seen {
    int line;
    std::vector<int> highlighted;
    bool operator==(const Seen& other) const { return line == other.line && highlighted == other.highlighted; }
};

template <typename Browser>
std::vector<int> highlighted(Browser& browser) {
    std::vector<int> lines;
    for (int i = 1; i <= browser.size(); ++i)
        if (browser.selected(i)) lines.push_back(i);
    return lines;
}

template <typename Browser>
void record(Fl_Widget* widget, void* log) {
    auto& browser = *static_cast<Browser*>(widget);
    static_cast<std::vector<Seen>*>(log)->push_back({browser.value(), highlighted(browser)});
}

// One input step: a button press and release on a line (with modifiers and a
// click count), or a key.
struct Step {
    enum Kind { Click, Drag, Key } kind;
    int line;  // clicked line, or the line a drag ends on
    int button = FL_LEFT_MOUSE;
    int state = 0;  // FL_CTRL, FL_SHIFT
    int key = 0;
    int clicks = 0;
};

class GuiFileListBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.stl", "b.obj", "@b@cbold.stl", "a.stl", "e.stl", "f.stl"})
            entries.push_back({name, std::string("/m/") + name});
        window = std::make_unique<Fl_Window>(400, 300);
        ours = new FileListBrowser(10, 10, 180, 280);
        theirs = new Fl_Multi_Browser(210, 10, 180, 280);
        window->end();
        for (Fl_Widget* browser : {static_cast<Fl_Widget*>(ours), static_cast<Fl_Widget*>(theirs)})
            browser->box(FL_UP_BOX);
        ours->callback(record<FileListBrowser>, &oursSeen);
        theirs->callback(record<Fl_Multi_Browser>, &theirsSeen);
        theirs->format_char(0);
        ours->list(entries);
        for (const FileEntry& entry : entries) theirs->add(entry.fileName.c_str());
        window->show();
        // Both browsers take clicks only once they have been drawn.
        window->wait_for_expose();
        Fl::flush();
    }

    template <typename Browser>
    void send(Browser& browser, const Step& step) {
        fl_font(browser.textfont(), browser.textsize());
        const auto lineY = [&](int line) {
            return browser.y() + Fl::box_dy(browser.box()) + (line - 1) * fl_height() + fl_height() / 2;
        };
        Fl::e_state = step.state;
        Fl::e_x = browser.x() + 20;
        Fl::e_x_root = Fl::e_x;
        if (step.kind == Step::Key) {
            Fl::e_keysym = step.key;
            Fl::e_number = FL_KEYBOARD;
            Fl::e_text = const_cast<char*>(step.key == ' ' ? " " : "");
            Fl::e_length = step.key == ' ' ? 1 : 0;
            browser.handle(FL_KEYBOARD);
            return;
        }
        Fl::e_y = lineY(step.kind == Step::Drag ? 1 : step.line);
        Fl::e_keysym = FL_Button + step.button;
        Fl::e_state |= FL_BUTTON(step.button);
        Fl::e_clicks = step.clicks;
        Fl::e_number = FL_PUSH;
        browser.handle(FL_PUSH);
        if (step.kind == Step::Drag) {
            Fl::e_y = lineY(step.line);
            Fl::e_number = FL_DRAG;
            browser.handle(FL_DRAG);
        }
        Fl::e_state &= ~FL_BUTTON(step.button);
        Fl::e_number = FL_RELEASE;
        browser.handle(FL_RELEASE);
    }

    void expectSame(const std::vector<Step>& steps, const char* what) {
        for (const Step& step : steps) {
            send(*ours, step);
            send(*theirs, step);
            ASSERT_EQ(ours->value(), theirs->value()) << what;
            ASSERT_EQ(highlighted(*ours), highlighted(*theirs)) << what;
        }
        EXPECT_FALSE(oursSeen.empty()) << what;
        EXPECT_TRUE(oursSeen == theirsSeen) << what;
    }

    void TearDown() override {
        window->hide();
        Fl::e_state = 0;
    }

    std::vector<FileEntry> entries;
    std::unique_ptr<Fl_Window> window;
    FileListBrowser* ours = nullptr;
    Fl_Multi_Browser* theirs = nullptr;
    std::vector<Seen> oursSeen, theirsSeen;
};

TEST_F(GuiFileListBrowser, ShowsTheNamesAsTheyAre) {
    ASSERT_EQ(ours->size(), theirs->size());
    for (int line = 0; line <= ours->size() + 1; ++line) {
        const char* mine = ours->text(line);
        const char* toolkit = theirs->text(line);
        ASSERT_EQ(mine == nullptr, toolkit == nullptr) << line;
        if (mine != nullptr) EXPECT_STREQ(mine, toolkit) << line;
    }
    EXPECT_EQ(ours->value(), 0);
    EXPECT_EQ(ours->when(), theirs->when());
    EXPECT_EQ(ours->align(), theirs->align());
}

TEST_F(GuiFileListBrowser, AnswersClicksAsTheToolkitsBrowser) {
    const int ctrl = FL_CTRL, shift = FL_SHIFT;
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"left click", {{Step::Click, 2}}},
        {"click, then another", {{Step::Click, 2}, {Step::Click, 4}}},
        {"Ctrl-clicks add and remove",
         {{Step::Click, 1},
          {Step::Click, 3, FL_LEFT_MOUSE, ctrl},
          {Step::Click, 5, FL_LEFT_MOUSE, ctrl},
          {Step::Click, 3, FL_LEFT_MOUSE, ctrl}}},
        {"right and middle clicks",
         {{Step::Click, 2}, {Step::Click, 4, FL_RIGHT_MOUSE}, {Step::Click, 5, FL_MIDDLE_MOUSE}}},
        {"Ctrl+right click", {{Step::Click, 1}, {Step::Click, 2, FL_RIGHT_MOUSE, ctrl}}},
        {"Shift-click extends", {{Step::Click, 2}, {Step::Click, 5, FL_LEFT_MOUSE, shift}}},
        {"double click", {{Step::Click, 3, FL_LEFT_MOUSE, 0, 0, 0}, {Step::Click, 3, FL_LEFT_MOUSE, 0, 0, 1}}},
        {"drag over lines", {{Step::Drag, 4}}},
        {"click below the last line", {{Step::Click, 2}, {Step::Click, 12}}},
        // Plain Up, Down, Home, End, Page keys and Enter step and show a line
        // on purpose (GuiFileClicks tests them); Shift and space stay the toolkit's.
        {"Shift keys extend and space toggles",
         {{Step::Click, 2},
          {Step::Key, 0, 0, shift, FL_Down},
          {Step::Key, 0, 0, shift, FL_Down},
          {Step::Key, 0, 0, 0, ' '},
          {Step::Key, 0, 0, shift, FL_Up},
          {Step::Key, 0, 0, 0, ' '}}},
    };
    for (const Case& c : cases) {
        ours->deselect();
        theirs->deselect();
        oursSeen.clear();
        theirsSeen.clear();
        expectSame(c.steps, c.what);
    }
}

TEST_F(GuiFileListBrowser, SelectAndClearKeepTheToolkitsAnswers) {
    for (int line : {0, 1, 3, 6, 7}) EXPECT_EQ(ours->select(line, 1), theirs->select(line, 1)) << line;
    EXPECT_EQ(ours->select(3, 1), theirs->select(3, 1));  // already selected: no change
    EXPECT_EQ(highlighted(*ours), highlighted(*theirs));
    EXPECT_EQ(ours->value(), theirs->value());
    EXPECT_EQ(ours->deselect(), theirs->deselect());
    EXPECT_EQ(ours->value(), theirs->value());  // the toolkit's deselect moves the current line
    ours->clear();
    theirs->clear();
    EXPECT_EQ(ours->size(), 0);
    EXPECT_EQ(ours->value(), 0);
    EXPECT_EQ(ours->selected(1), 0);
    EXPECT_EQ(ours->text(1), nullptr);
}

// The vector may shrink before the list is refilled (the filter re-reads
// it first); drawing in between must not read beyond its end.
TEST_F(GuiFileListBrowser, DrawsAShrunkVectorWithoutReadingPastIt) {
    ours->select(6, 1);
    entries.resize(2);
    ours->redraw();
    Fl::flush();
    EXPECT_STREQ(ours->text(6), "");
    ours->list(entries);
    EXPECT_EQ(ours->size(), 2);
    EXPECT_EQ(ours->selected(6), 0);
}

}  // namespace
