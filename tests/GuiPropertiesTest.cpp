// The Properties window: its fixed fields at once, the model's facts when a
// worker has read them, and a read that outlives its window.
#include "GuiTestSupport.h"

#include <FL/Fl_Output.H>

#include <chrono>
#include <future>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "ui/FileList.h"
#include "ui/PropertiesWindow.h"
#include "viewer/ModelReading.h"

using namespace guitest;

namespace {

// Per axis the differences are 120 - 100 = 20, -19.5 - (-50) = 30.5 and 17 - 7 = 10, the numbers
// the Extent: field is checked against.
const float kLow[3] = {100.0f, -50.0f, 7.0f};
const float kHigh[3] = {120.0f, -19.5f, 17.0f};

// Holds the facts reader until opened, so the window can be seen before its facts.
// Opens on destruction too: a failed check must not leave a worker waiting.
class Gate {
public:
    // Members are built in declaration order, so release must stay declared above opened: its
    // future is taken here.
    Gate() : opened(release.get_future().share()) {}
    ~Gate() { open(); }
    void open() {
        // A promise accepts one value and throws on a second, and open() runs twice when a test
        // opens the gate itself and the destructor follows.
        if (!isOpen) release.set_value();
        isOpen = true;
    }
    std::function<ModelFacts(const std::string&)> reader() const {
        // The lambda copies the shared future instead of pointing at the Gate, so a worker may
        // still wait or read after the Gate is gone.
        return [waitFor = opened](const std::string& path) {
            waitFor.wait();
            return readModelFacts(path);
        };
    }

private:
    std::promise<void> release;
    std::shared_future<void> opened;
    bool isOpen = false;
};

bool waitForPropertiesReads() {
    // A stuck worker ends in a failed check after 20 seconds instead of a hanging run. Fl::wait
    // keeps the event loop turning meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (propertiesReadsRunning() > 0 && std::chrono::steady_clock::now() < deadline) Fl::wait(0.02);
    // The loop ends on a count of zero or on the deadline, so the count is read again to tell
    // which.
    return propertiesReadsRunning() == 0;
}

// "<missing>" sets a row that does not exist apart from one that is still empty, such as Extent:
// during the read.
std::string field(Fl_Window* window, const char* label) {
    auto* output = childLabelled<Fl_Output>(window, label);
    return output ? std::string(output->value()) : std::string("<missing>");
}

// The line under the fields that tells how the reading goes.
Fl_Box* statusLine(Fl_Window* window) {
    // Takes the first Fl_Box among the direct children, so a box placed ahead of the status line
    // would be found in its place.
    for (int i = 0; i < window->children(); ++i)
        if (auto* box = dynamic_cast<Fl_Box*>(window->child(i))) return box;
    return nullptr;
}

std::string statusText(Fl_Window* window) {
    Fl_Box* box = statusLine(window);
    // A label may be null, and a std::string must not be built from null, so that case reads as
    // empty.
    return box == nullptr ? "<missing>" : box->label() ? box->label() : "";
}

class GuiProperties : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        location = (folder / "box.obj").string();
        // The material names two textures, but wood.png alone is written below. That gives one
        // found and one missing entry to check.
        writeFile(location, fixtures::boxObj(kLow, kHigh, "mtllib box.mtl\nusemtl skin\n"));
        writeFile(folder / "box.mtl", "newmtl skin\nmap_Kd wood.png\nmap_Ks gone.png\n");
        writeFile(folder / "wood.png", "only its being there counts");
        openCatalogue({{{"box.obj", location}}, {"shapes"}, {{1, 1}}});
        showFiles(databaseCalls->getAllFiles());
        menuChoice = "Properties";
    }
    void TearDown() override {
        // A test's Gate is destroyed before TearDown runs, so a worker held by a failed check has
        // been let go by now and this wait can end.
        EXPECT_TRUE(waitForPropertiesReads());
        GuiTest::TearDown();
    }
    // Properties of the file, as the context menu opens it.
    Fl_Window* openProperties(const std::string& path) {
        // Without a WHERE clause this changes each row, which fits a catalogue of one file. The
        // name stays box.obj whatever path is set, and the list is loaded again to pick up the new
        // location.
        runSql((folder / "catalogue.db").string(), "UPDATE Files SET FileLocation = ?;", {path});
        showFiles(databaseCalls->getAllFiles());
        clickFile(1, FL_RIGHT_MOUSE);
        Fl::check();
        return onlyShown("Properties");
    }
    std::string location;
};

TEST_F(GuiProperties, OpensBeforeTheFactsAreReadAndFillsIn) {
    Gate gate;
    setModelFactsReader(gate.reader());
    Fl_Window* window = openProperties(location);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->shown());
    EXPECT_EQ(field(window, "Name:"), "box.obj");
    EXPECT_EQ(field(window, "Tags:"), "shapes");
    // The time differs from run to run, so the length of the format is compared: 19 characters.
    EXPECT_EQ(field(window, "Modified:").size(), std::string("2026-01-01 00:00:00").size())
        << field(window, "Modified:");
    EXPECT_EQ(statusText(window), "Reading the model...");
    EXPECT_EQ(field(window, "Extent:"), "");
    // The read is still held at the gate, which proves that the fields above were filled without
    // it.
    EXPECT_EQ(propertiesReadsRunning(), 1);

    gate.open();
    ASSERT_TRUE(waitForPropertiesReads());
    EXPECT_EQ(statusText(window), "");
    // A box has 8 corners and 6 faces of 2 triangles, hence the 8 and 12 below.
    EXPECT_EQ(field(window, "Extent:"), "X 20 \u00d7 Y 30.5 \u00d7 Z 10 units");
    EXPECT_EQ(field(window, "Triangles:"), "12");
    EXPECT_EQ(field(window, "Vertices:"), "8");
    EXPECT_EQ(field(window, "Materials:"), "box.mtl (found)");
    EXPECT_EQ(field(window, "Textures:"), "wood.png (found), gone.png (missing)");
}

TEST_F(GuiProperties, FactsOfAWindowClosedFirstAreDropped) {
    const std::string broken = (folder / "broken.stl").string();
    // The text breaks off after two of a vertex's three coordinates, so the read fails and has a
    // line to report.
    writeFile(broken, "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2\n");
    Gate gate;
    setModelFactsReader(gate.reader());
    Fl_Window* window = openProperties(broken);
    ASSERT_NE(window, nullptr);
    auto* close = childLabelled<Fl_Button>(window, "Close");
    ASSERT_NE(close, nullptr);
    close->do_callback();
    Fl::check();  // the window is deleted here
    EXPECT_EQ(onlyShown("Properties"), nullptr);

    // Capturing starts before the gate opens, or a line printed by a quick worker would be missed.
    ConsoleCapture console;
    gate.open();
    ASSERT_TRUE(waitForPropertiesReads());
    console.stop();
    EXPECT_EQ(console.out, "");  // the failure's line went with its window
}

TEST_F(GuiProperties, DamagedFileShowsTheLineThePanePrints) {
    const std::string broken = (folder / "broken.3mf").string();
    writeFile(broken, "PK\x03\x04 no archive after all");
    ConsoleCapture quiet;
    // The same file is read directly first, which yields the expected line without copying its
    // wording here.
    const std::string expected = readModel(broken).failure;
    quiet.stop();
    // rfind from position 0 matches at the start alone. An empty failure stops the test here, as
    // it would otherwise equal an empty status line.
    ASSERT_EQ(expected.rfind(fixtures::kDirectThreeMfReader ? "ERROR::3MF::" : "ERROR::ASSIMP::", 0), 0u);

    ConsoleCapture console;
    Fl_Window* window = openProperties(broken);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitForPropertiesReads());
    console.stop();
    EXPECT_EQ(statusText(window), expected);
    EXPECT_EQ(statusLine(window)->labelcolor(), FL_RED);
    EXPECT_EQ(field(window, "Extent:"), "");
    EXPECT_EQ(field(window, "Materials:"), "<missing>");  // only an OBJ names files
    EXPECT_NE(console.out.find(expected + "\n"), std::string::npos) << console.out;
}

}  // namespace

// A member shows its own size from the archive's directory, the archive it is
// in, and its facts read from inside, its companions found there.
TEST_F(GuiProperties, AMemberOfAnArchiveShowsTheArchiveAndItsFacts) {
    const std::string model = fixtures::boxObj(kLow, kHigh, "mtllib box.mtl\nusemtl skin\n");
    const std::string archive = (folder / "Shapes.zip").string();
    writeFile(archive, fixtures::storedZip({{"in/box.obj", model},
                                            {"in/box.mtl", "newmtl skin\nmap_Kd wood.png\nmap_Ks gone.png\n"},
                                            {"in/wood.png", "only its being there counts"}}));
    Fl_Window* window = openProperties(archive + "/in/box.obj");
    ASSERT_NE(window, nullptr);
    // The member's own length is expected, not that of the whole archive.
    EXPECT_EQ(field(window, "Size:"), std::to_string(model.size()) + " bytes");
    EXPECT_EQ(field(window, "In archive:"), archive);
    EXPECT_EQ(field(window, "Modified:").size(), std::string("2026-01-01 00:00:00").size());
    ASSERT_TRUE(waitForPropertiesReads());
    EXPECT_EQ(field(window, "Triangles:"), "12");
    EXPECT_EQ(field(window, "Materials:"), "box.mtl (found)");
    EXPECT_EQ(field(window, "Textures:"), "wood.png (found), gone.png (missing)");
    // The first window is closed and the event loop run before the next one opens, so the lookup
    // does not meet two Properties windows.
    window->do_callback();  // closed
    Fl::check();
    // A file is shown without the row.
    Fl_Window* ofFile = openProperties(location);
    ASSERT_NE(ofFile, nullptr);
    EXPECT_EQ(childLabelled<Fl_Output>(ofFile, "In archive:"), nullptr);
}
