// The command line's model in the real widgets: the pane is given it, and a
// catalogue opened afterwards that holds it shows its line as a click does.
#include "GuiTestSupport.h"
#include "ModelFixtures.h"
#include "TestSupport.h"

#include "app/CommandLineModel.h"
#include "app/RunFileLoader.h"
#include "viewer/FLTKObjectViewer.h"

using namespace guitest;
using fixtures::writeCubeStl;

namespace {

using Lines = std::vector<std::int32_t>;

// A catalogue of 80 files in which the model on the command line stands on
// line 70, far below what the list shows at once, tagged "robot" and "arm".
class GuiCommandLineModel : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        testPrompts.onAlert = [this](const std::string& text) { alerts.push_back(text); };
        model = (folder / "parts" / "arm.stl").string();
        std::filesystem::create_directories(folder / "parts");
        writeCubeStl(model, 10.0f);
        for (int i = 1; i <= 80; ++i) {
            const std::string name = i == 70 ? "arm.stl" : "part" + std::to_string(i) + ".stl";
            catalogue.files.push_back({name, (folder / "parts" / name).string()});
        }
        catalogue.tags = {"robot", "arm"};
        catalogue.links = {{70, 1}, {70, 2}, {3, 1}};
    }
    void TearDown() override {
        forgetCommandLineModel();
        objectViewer->model->waitForBackgroundLoad();
        GuiTest::TearDown();
    }
    // What the pane was last asked to show.
    static std::string paneModel() {
        const Model& pane = *objectViewer->model;
        return pane.hasPending() ? pane.pendingLoad() : pane.shownPath;
    }

    std::string model;
    CatalogueContent catalogue;
    std::vector<std::string> alerts;
};

TEST_F(GuiCommandLineModel, ACatalogueHoldingTheModelShowsItsLineAsAClickDoes) {
    // Spelled with "." and ".." as a shell may pass it.
    showModelFromCommandLine((folder / "parts" / "." / ".." / "parts" / "arm.stl").string());
    EXPECT_EQ(paneModel(), model);
    EXPECT_TRUE(selectedFileLines.empty());

    openCatalogue(catalogue);
    EXPECT_EQ(selectedFileLines, Lines{70});
    EXPECT_EQ(highlightedFileLines(), Lines{70});
    EXPECT_EQ(fileBrowser->value(), 70);
    EXPECT_GT(fileBrowser->position(), 0) << "line 70 was not scrolled into view";
    EXPECT_EQ(tagsOfSelectedFile, (std::vector<std::string>{"robot", "arm"}));
    EXPECT_EQ(paneModel(), model);
    EXPECT_TRUE(alerts.empty());

    // Once the user has shown another file, a catalogue opened later leaves the choice alone.
    clickFile(3, FL_LEFT_MOUSE);
    objectViewer->model->waitForBackgroundLoad();
    openCatalogue(catalogue, "again.db");
    EXPECT_TRUE(selectedFileLines.empty());
}

TEST_F(GuiCommandLineModel, AModelOutsideTheCatalogueIsShownWithNothingChosen) {
    const std::string elsewhere = (folder / "elsewhere.stl").string();
    writeCubeStl(elsewhere, 5.0f);
    showModelFromCommandLine(elsewhere);
    openCatalogue(catalogue);
    EXPECT_EQ(paneModel(), elsewhere);
    EXPECT_TRUE(selectedFileLines.empty());
    EXPECT_TRUE(highlightedFileLines().empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(GuiCommandLineModel, AnArgumentNamingNoReadableFileIsReportedAndNothingShown) {
    std::filesystem::create_directories(folder / "a folder.stl");
    const std::string before = paneModel();
    const struct {
        std::string argument;
        std::string message;
    } cases[] = {
        {(folder / "missing.stl").string(), "Cannot show " + (folder / "missing.stl").string() + ": no such file"},
        {(folder / "a folder.stl").string(),
         "Cannot show " + (folder / "a folder.stl").string() + ": a folder, not a model file"},
        {"file://nas/models/arm.stl",
         "Cannot show file://nas/models/arm.stl: the address names another computer (nas)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        alerts.clear();
        ConsoleCapture console;
        showModelFromCommandLine(c.argument);
        EXPECT_EQ(alerts, std::vector<std::string>{c.message});
        EXPECT_EQ(console.err, c.message + "\n");
        EXPECT_EQ(paneModel(), before);
    }
}

}  // namespace
