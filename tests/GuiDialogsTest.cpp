#include "GuiTestSupport.h"

#include "app/AboutWindow.h"
#include "ui/AddTagsDialog.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

Fl_Window* onlyShown(const std::string& title) {
    const auto windows = shownWindows(title);
    return windows.size() == 1 ? windows[0] : nullptr;
}

class GuiAbout : public GuiTest {};

TEST_F(GuiAbout, ShowsTheModalFixedSizeWindowAgainAfterClosing) {
    for (int round = 0; round < 2; ++round) {
        aboutCallback(nullptr, nullptr);
        Fl_Window* about = onlyShown("About");
        ASSERT_NE(about, nullptr) << round;
        EXPECT_TRUE(about->modal());
        EXPECT_EQ(about->resizable(), nullptr);
        EXPECT_EQ(about->w(), 400);
        EXPECT_EQ(about->h(), 200);
        ASSERT_EQ(about->children(), 2);
        Fl_Widget* text = about->child(0);
        EXPECT_STREQ(text->label(),
                     "This is a 3D file organizer and viewer.\n\nWritten By the Dravenmoss developers\nThanks to:\n"
                     "- FLTK (https://www.fltk.org)\n- SQLite\n- Assimp (See licenses.txt)\n\nVersion 1.0");
        EXPECT_EQ(text->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        auto* close = childLabelled<Fl_Button>(about, "Close");
        ASSERT_NE(close, nullptr);
        if (round == 0)
            close->do_callback();
        else
            about->do_callback();  // the title bar's close
        EXPECT_FALSE(about->shown());
    }
}

class GuiAddTags : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        path = openCatalogue({{{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}, {"c.stl", "/m/c.stl"}}, {"old"}, {}});
    }
    // "Add Tags" from the context menu of line, then Save with text.
    Fl_Window* saveFromMenu(int line, const std::string& text) {
        menuChoice = "Add Tags";
        clickFile(line, FL_RIGHT_MOUSE);
        Fl_Window* dialog = onlyShown("Add New Tag");
        if (dialog == nullptr) return nullptr;
        auto* input = childLabelled<Fl_Input>(dialog, "Tag:");
        auto* save = childLabelled<Fl_Button>(dialog, "Save");
        if (input == nullptr || save == nullptr) return nullptr;
        input->value(text.c_str());
        save->do_callback();
        return dialog;
    }
    // The result window's text and colour.
    std::pair<std::string, Fl_Color> result() {
        Fl_Window* window = onlyShown("Tag Save Results");
        if (window == nullptr || window->children() < 1) return {"<no result window>", FL_BLACK};
        return {window->child(0)->label(), window->child(0)->labelcolor()};
    }
    std::string path;
};

TEST_F(GuiAddTags, SavesTwoTagsToTwoCtrlSelectedFiles) {
    clickFile(1, FL_LEFT_MOUSE);
    clickFile(3, FL_LEFT_MOUSE, true);
    Fl_Window* dialog = saveFromMenu(2, "alpha, beta");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(menus.back(), Names{"Add Tags"});

    EXPECT_EQ(result(), std::make_pair(std::string("Tags saved successfully"), FL_GREEN));
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), (Names{"alpha", "beta"}));
    EXPECT_EQ(tagsInCatalogue(path, "/m/c.stl"), (Names{"alpha", "beta"}));
    EXPECT_TRUE(tagsInCatalogue(path, "/m/b.stl").empty());
    EXPECT_TRUE(selectedFilePaths.empty());
    // The dialog stays up with its text; the Tags list waits for its next fill.
    EXPECT_TRUE(dialog->shown());
    EXPECT_STREQ(childLabelled<Fl_Input>(dialog, "Tag:")->value(), "alpha, beta");
    EXPECT_EQ(lines(tagBrowser), Names{"old"});

    Fl_Window* resultWindow = onlyShown("Tag Save Results");
    EXPECT_TRUE(resultWindow->modal());
    childLabelled<Fl_Button>(resultWindow, "OK")->do_callback();
    EXPECT_FALSE(resultWindow->shown());
    childLabelled<Fl_Button>(dialog, "Close")->do_callback();
    EXPECT_FALSE(dialog->shown());
}

TEST_F(GuiAddTags, RightClickedLineIsNotTaggedButTheLeftClickedOneIs) {
    clickFile(1, FL_LEFT_MOUSE);
    ASSERT_NE(saveFromMenu(2, "gr\xC3\xBCn"), nullptr);
    EXPECT_EQ(result().first, "Tags saved successfully");
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), Names{"gr\xC3\xBCn"});
    EXPECT_TRUE(tagsInCatalogue(path, "/m/b.stl").empty());
}

TEST_F(GuiAddTags, EmptyTextReportsSuccessAndTouchesNothing) {
    clickFile(1, FL_LEFT_MOUSE);
    ASSERT_NE(saveFromMenu(1, ""), nullptr);
    EXPECT_EQ(result(), std::make_pair(std::string("Tags saved successfully"), FL_GREEN));
    EXPECT_EQ(rowCount(path, "Tags"), 1);
    EXPECT_EQ(rowCount(path, "FileTagIntersection"), 0);
}

TEST_F(GuiAddTags, CatalogueFailureIsShownInRed) {
    clickFile(1, FL_LEFT_MOUSE);
    menuChoice = "Add Tags";
    clickFile(1, FL_RIGHT_MOUSE);
    databaseCalls->closeConnection();
    Fl_Window* dialog = onlyShown("Add New Tag");
    ASSERT_NE(dialog, nullptr);
    childLabelled<Fl_Input>(dialog, "Tag:")->value("alpha");
    ::testing::internal::CaptureStderr();
    childLabelled<Fl_Button>(dialog, "Save")->do_callback();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result(), std::make_pair(std::string("Failed to save tags"), FL_RED));
}

TEST_F(GuiAddTags, DialogIsModalResizableAndHidesOnTitleBarClose) {
    showAddTagsDialog();
    Fl_Window* dialog = onlyShown("Add New Tag");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->modal());
    EXPECT_EQ(dialog->resizable(), dialog);
    EXPECT_EQ(dialog->w(), 300);
    EXPECT_EQ(dialog->h(), 150);
    EXPECT_EQ(childLabelled<Fl_Input>(dialog, "Tag:")->align(), FL_ALIGN_LEFT);
    dialog->do_callback();
    EXPECT_FALSE(dialog->shown());
}

}  // namespace
