// "File/Recent Catalogues", reopening the last catalogue at start and
// "File/Quit", through the real menu bar and callbacks.
#include "GuiTestSupport.h"
#include "PgTestServer.h"
#include "TestSupport.h"

#include "app/ConnectServer.h"
#include "app/IniFile.h"
#include "app/RecentMenu.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

// Each helper reads the submenu from the live menu bar again, because opening a catalogue reorders
// its items.
class GuiRecentCatalogues : public GuiTest {
protected:
    // The submenu's items, top to bottom.
    std::vector<const Fl_Menu_Item*> recentItems() {
        Fl_Menu_Bar* bar = mainWindow().menuBar;
        const int submenu = bar->find_index("File/Recent Catalogues");
        EXPECT_GE(submenu, 0);
        std::vector<const Fl_Menu_Item*> items;
        // FLTK keeps a menu as one flat array: a submenu's items follow its title and end at an
        // item with a null label. When the title is not found the index is -1, and the loop is
        // skipped instead of walking from the array's start.
        for (int i = submenu + 1; submenu >= 0 && bar->menu()[i].label() != nullptr; ++i)
            items.push_back(&bar->menu()[i]);
        return items;
    }
    // The labels as the menu shows them ("&&" draws one '&').
    Names recentLabels() {
        Names labels;
        for (const Fl_Menu_Item* item : recentItems()) {
            std::string label = item->label();
            // The search resumes behind the '&' that was kept, so each pair shrinks once: "a && b"
            // becomes "a & b", and "&&&&" becomes "&&" rather than a single '&'.
            for (std::size_t at = label.find("&&"); at != std::string::npos; at = label.find("&&", at + 1))
                label.erase(at, 1);
            labels.push_back(label);
        }
        return labels;
    }
    void chooseRecent(std::size_t index) {
        const auto items = recentItems();
        // A failed ASSERT leaves this helper but not the test that called it. It does keep the
        // index below in range.
        ASSERT_LT(index, items.size());
        // Runs the item's callback just as a click on it would.
        mainWindow().menuBar->picked(items[index]);
    }
    std::string catalogue(const std::string& name, const std::string& model) {
        const std::string path = (folder / name).string();
        // Each catalogue holds one model of its own, so the file list tells which catalogue is
        // open.
        createCatalogue(path, {{{model, "/m/" + model}}, {"t"}, {}});
        return path;
    }
    // A reference, so clearing it empties the prompts' own record.
    std::vector<std::string>& alerts = testPrompts.alerts;
};

}  // namespace

TEST_F(GuiRecentCatalogues, ListsTheLastFiveOpenedNewestFirstAndOpensTheChosenOne) {
    // With nothing opened the submenu holds one greyed line in place of a path.
    EXPECT_EQ(recentLabels(), Names{"No catalogue opened yet"});
    EXPECT_FALSE(recentItems().at(0)->active());
    std::vector<std::string> paths;
    // Six are opened for a list of five, so c1 must drop off the end.
    for (int i = 1; i <= 6; ++i) {
        paths.push_back(catalogue("c" + std::to_string(i) + " & more.db", "m" + std::to_string(i) + ".stl"));
        selectDatabase(paths.back());
    }
    // The names as written: '&' is no shortcut, '/' no submenu.
    EXPECT_EQ(recentLabels(), (Names{paths[5], paths[4], paths[3], paths[2], paths[1]}));
    ConsoleCapture console;
    // The list reads c6, c5, c4, c3, c2, so index 3 is c3, kept in paths[2]. Choosing it moves it
    // to the front without a second entry, and c2 stays last.
    chooseRecent(3);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(databaseName, "c3 & more.db");
    EXPECT_EQ(lines(fileBrowser), Names{"m3.stl"});
    EXPECT_EQ(console.out, "Selected Database: " + paths[2] + "\n");
    EXPECT_EQ(recentLabels(), (Names{paths[2], paths[5], paths[4], paths[3], paths[1]}));
    // The newest entry is the file's first line, written as its kind and its path.
    EXPECT_EQ(readFile(folder / "recent.txt").rfind("file " + paths[2] + "\n", 0), 0u);
}

TEST_F(GuiRecentCatalogues, AFileThatIsGoneIsToldAndTheCatalogueInUseStays) {
    const std::string gone = catalogue("gone.db", "g.stl");
    const std::string kept = catalogue("kept.db", "k.stl");
    // The order matters: kept.db is opened last and takes index 0, which leaves gone.db at index
    // 1.
    selectDatabase(gone);
    selectDatabase(kept);
    std::filesystem::remove(gone);
    ConsoleCapture console;
    chooseRecent(1);
    EXPECT_EQ(alerts, Names{"Catalogue not found: " + gone});
    EXPECT_EQ(console.err, "Catalogue not found: " + gone + "\n");
    EXPECT_EQ(databaseName, "kept.db");
    EXPECT_EQ(lines(fileBrowser), Names{"k.stl"});

    // At start: the console line alone, and no catalogue.
    alerts.clear();
    // Clears the open catalogue, so that "None" below shows the failed start and not a leftover.
    resetAppState();
    ConsoleCapture start;
    EXPECT_FALSE(openRecentCatalogue({RecentCatalogue::Kind::File, gone}, true));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(start.err, "Catalogue not found: " + gone + "\n");
    EXPECT_EQ(std::string(databaseNameBox->label()), "None");
}

TEST_F(GuiRecentCatalogues, ReopenLastOpensTheNewestOnlyWhenConfigured) {
    const std::string first = catalogue("first.db", "f.stl");
    const std::string last = catalogue("last.db", "l.stl");
    selectDatabase(first);
    selectDatabase(last);
    struct Case {
        std::string ini;
        bool reopens;
        std::string err;
    } cases[] = {
        {"[Library]\nreopen = last\n", true, ""},
        {"[Library]\nextensions = stl\n", false, ""},
        {"[Library]\nreopen = none\n", false, ""},
        {"[Library]\nreopen = always\n", false,
         "config.ini: [Library] reopen = always is neither \"last\" nor \"none\"; no catalogue is opened at start\n"},
    };
    // The list of recent catalogues outlives the reset in each round, so last.db stays the newest
    // entry whatever the cases before it did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        writeFile(folder / "config.ini", c.ini);
        resetAppState();
        ConsoleCapture console;
        // An unknown word counts as no, and the console line names it.
        if (readReopenLast((folder / "config.ini").string())) reopenLastCatalogue();
        EXPECT_EQ(databaseSelected, c.reopens);
        EXPECT_EQ(std::string(databaseNameBox->label()), c.reopens ? "last.db" : "None");
        EXPECT_EQ(console.err, c.err);
    }
    // The line breaks on both sides demand a whole line, so a commented-out setting would not
    // satisfy this.
    EXPECT_NE(readFile(std::string(DRAVENMOSS_SOURCE_DIR) + "/config.ini").find("\nreopen = last\n"), std::string::npos)
        << "the shipped config.ini reopens the last catalogue";
}

TEST_F(GuiRecentCatalogues, AServerIsListedWithoutItsPasswordAndAsksForItWhenNeeded) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    // The catalogue is opened under a role other than the one that runs this statement, so that
    // role needs rights in the schema.
    database.exec("GRANT ALL ON SCHEMA public TO dm_password");
    const char* secret = "dm-test-secret";
    std::vector<std::string> asked;
    std::string answer = secret;
    // Serves both rounds. The first prompt arrives empty and gets the connection text, while the
    // later one arrives filled in and is left alone.
    testPrompts.onPassword = [&](std::string& text, std::string& password) {
        asked.push_back(text);
        // The password is put into the text as well, so the checks below show that it is taken out
        // before the entry is listed or saved.
        if (text.empty()) text = database.conninfo("dm_password") + " password=" + secret;
        password = answer;
        return true;
    };
    {
        ConsoleCapture quiet;
        connectServerCallback(nullptr, nullptr);
    }
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    const Names labels = recentLabels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].find(secret), std::string::npos) << labels[0];
    EXPECT_EQ(readFile(folder / "recent.txt").find(secret), std::string::npos);

    // Chosen again: libpq's password file has none for this role, so it is asked for.
    resetAppState();
    asked.clear();
    ConsoleCapture console;
    chooseRecent(0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_EQ(asked.size(), 1u);
    // The prompt is filled with the same text the menu shows, so the user sees which server is
    // asking.
    EXPECT_EQ(asked[0], labels[0]);
    EXPECT_EQ(databaseName, database.name() + "@" + database.host());
    EXPECT_EQ(console.out.find(secret), std::string::npos);

    // A role that needs no password is opened without a question.
    const std::string trusted = database.conninfo();
    // The password argument is left untouched, as this role connects without one.
    testPrompts.onPassword = [&](std::string& text, std::string&) {
        asked.push_back(text);
        text = trusted;
        return true;
    };
    {
        ConsoleCapture quiet;
        connectServerCallback(nullptr, nullptr);
    }
    resetAppState();
    // The connect above went through the prompt too. Its entry is dropped so that what remains
    // could come from the menu choice alone.
    asked.clear();
    {
        ConsoleCapture quiet;
        // The role without a password was used last, so it stands at index 0, ahead of the first
        // one.
        chooseRecent(0);
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(databaseSelected);
}

TEST_F(GuiRecentCatalogues, QuitComesLastInTheFileMenu) {
    Fl_Menu_Bar* bar = mainWindow().menuBar;
    const int recent = bar->find_index("File/Recent Catalogues");
    const int quit = bar->find_index("File/Quit");
    ASSERT_GE(recent, 0);
    EXPECT_GT(recent, bar->find_index("File/Connect to Catalogue Server…"));
    // As recent is at least 0, this also fails when Quit is not found and its index is -1.
    EXPECT_GT(quit, recent);
    EXPECT_EQ(bar->menu()[quit].callback(), quitCallback);
    EXPECT_EQ(bar->menu()[quit + 1].label(), nullptr) << "Quit is the File menu's last item";
}
