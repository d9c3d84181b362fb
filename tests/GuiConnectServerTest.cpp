// "File/Connect to Catalogue Server…" through its real callback, against the
// test command's PostgreSQL server.
#include "GuiTestSupport.h"
#include "PgTestServer.h"
#include "TestSupport.h"

#include <FL/Fl_Secret_Input.H>

#include "app/ConnectServer.h"
#include "app/RunFileLoader.h"
#include "catalogue/PgStore.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "scan/ImportWatcher.h"
#include "ui/ImportProgressWindow.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;
// Several tests search console output, databasePath and the dialog for exactly this text, so it
// must stay distinct from the role name and the other connection options: "dm_password" does not
// contain it, and a hit therefore means the password itself leaked.
const char* kTestPassword = "dm-test-secret";  // tests/pg/test-server.sh gives it to dm_password

// Alerts are recorded, and the server's catalogue is filled as a first
// desktop would fill it.
class GuiConnectServer : public GuiTest {
protected:
    // The base fixture is set up first, then the prompts are answered by handlers that capture
    // this. An import started by a test gets folder/models as its answer, so a model has to be
    // written below that folder to be found.
    void SetUp() override {
        GuiTest::SetUp();
        testPrompts.onAlert = [this](const std::string& message) { alerts.push_back(message); };
        testPrompts.onChooseFolder = [this](const std::string&) {
            return std::optional<std::string>((folder / "models").string());
        };
    }
    void TearDown() override { GuiTest::TearDown(); }
    // Works through a store and a DatabaseCalls of its own, both gone when the helper returns, so
    // the window's connection is separate from the one that created the tables. An ASSERT in here
    // leaves only this helper, not the test that called it.
    void fillServer(const PgTestDatabase& database) {
        auto store = std::make_unique<PgStore>();
        ConsoleCapture quiet;
        ASSERT_EQ(store->openOrCreate(database.conninfo()), kCatalogueDone) << store->lastOpenFailure();
        // The store must be open before this move, because the pointer is empty afterwards and the
        // DatabaseCalls owns the connection.
        DatabaseCalls first(std::move(store));
        // The form is set before the import because the folders become tags: "/srv/lib/gear.stl"
        // is listed as gear.stl and brings the tags "srv" and "lib", which later tests expect in
        // that order.
        first.pathForm = platform::PathForm{u"", u'/'};
        ASSERT_EQ(first.importFiles({u"/srv/lib/gear.stl", u"/srv/lib/cog.obj"}), 0);
    }
    // The menu command with the dialog answering conninfo and password.
    std::string connect(const std::string& conninfo, const std::string& password) {
        // Has to be in place before the callback below, which asks for the connection while it
        // runs. Returning true answers as "Connect" does.
        testPrompts.onPassword = [&](std::string& text, std::string& secret) {
            text = conninfo;
            secret = password;
            return true;
        };
        // The capture starts before the connection is made, and both streams are returned as one
        // text, so a single search covers whatever was printed on either.
        ConsoleCapture console;
        connectServerCallback(nullptr, nullptr);
        return console.out + console.err;
    }
    std::vector<std::string> alerts;
};

}  // namespace

// FLTK's find_index gives -1 for a missing item. Requiring check to be at least 0 first makes the
// comparison meaningful: a missing connect item, -1, then fails it as well as one in the wrong
// place.
TEST_F(GuiConnectServer, TheFileMenuOffersItAfterTheCatalogueItems) {
    Fl_Menu_Bar* bar = mainWindow().menuBar;
    const int check = bar->find_index("File/Check Library");
    const int connect = bar->find_index("File/Connect to Catalogue Server…");
    ASSERT_GE(check, 0);
    EXPECT_GT(connect, check);
    EXPECT_EQ(bar->menu()[connect].callback(), connectServerCallback);
}

TEST_F(GuiConnectServer, ConnectingShowsDbnameAtHostFillsBothListsAndKeepsThePasswordOut) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    fillServer(database);
    // The grant must follow fillServer: PostgreSQL applies ALL TABLES to the tables that exist at
    // that moment, and before the first open there are none.
    database.exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO dm_password");

    const std::string console = connect(database.conninfo("dm_password"), kTestPassword);
    // The streamed alerts.front() is evaluated only when the expectation fails, which is when
    // there is an alert to read.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    const std::string shown = database.name() + "@" + database.host();
    EXPECT_EQ(databaseName, shown);
    // "@@": the label shows one '@' (FLTK's symbols start with one).
    EXPECT_EQ(std::string(databaseNameBox->label()), database.name() + "@@" + database.host());
    EXPECT_TRUE(databaseSelected);
    EXPECT_EQ(lines(fileBrowser), (Names{"gear.stl", "cog.obj"}));
    EXPECT_EQ(lines(tagBrowser), (Names{"srv", "lib"}));
    // The connection text is expected on the console as it was entered, so the absence of the
    // password in the next check is not merely due to nothing being printed.
    EXPECT_NE(console.find("Catalogue server: " + database.conninfo("dm_password")), std::string::npos) << console;
    EXPECT_EQ(console.find(kTestPassword), std::string::npos) << console;

    // A password inside the connection text is hidden the same way.
    const std::string inline_ = connect(database.conninfo("dm_password") + " password=" + kTestPassword, "");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(inline_.find(kTestPassword), std::string::npos) << inline_;
    // Here the password came in through the connection text and not through its own argument, so
    // the remembered path is searched as well as the console.
    EXPECT_EQ(databasePath.find(kTestPassword), std::string::npos) << databasePath;

    // And a file chosen afterwards takes the server's place.
    const std::string file = (folder / "own.db").string();
    createCatalogue(file, {{{"own.stl", "/home/own.stl"}}, {"mine"}, {}});
    selectDatabase(file);
    EXPECT_EQ(databaseName, "own.db");
    // The name alone would not prove the switch. The cast yields null unless the calls now run on
    // an SQLite store instead of the server's.
    EXPECT_NE(dynamic_cast<SqliteStore*>(&databaseCalls->store()), nullptr);
    EXPECT_EQ(lines(fileBrowser), Names{"own.stl"});
}

// A local catalogue is opened first and must survive two refusals, one for a wrong password and
// one for a database that does not exist. The name, the label, both lists and the connection
// itself are checked after each.
TEST_F(GuiConnectServer, ARefusedConnectionIsShownAndTheCatalogueInUseStays) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    fillServer(database);
    openCatalogue({{{"a.stl", "/m/a.stl"}}, {"red"}, {}});

    for (const auto& [conninfo, password, why] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {database.conninfo("dm_password"), "not-the-password", "password authentication failed"},
             {"host='" + database.host() + "' dbname=" + database.name() + "_gone user=dravenmoss", "",
              "does not exist"}}) {
        // Emptied in each round so that the size of 1 below counts this refusal alone.
        alerts.clear();
        const std::string console = connect(conninfo, password);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(why), std::string::npos) << alerts[0];
        // These two checks matter in the first round; the second passes no password, so they hold
        // there by themselves.
        EXPECT_EQ(alerts[0].find("not-the-password"), std::string::npos);
        EXPECT_EQ(console.find("not-the-password"), std::string::npos);
        EXPECT_EQ(databaseName, "catalogue.db");
        EXPECT_STREQ(databaseNameBox->label(), "catalogue.db");
        EXPECT_EQ(lines(fileBrowser), Names{"a.stl"});
        EXPECT_EQ(lines(tagBrowser), Names{"red"});
        // Asks the catalogue and not the list, which shows that the old connection still answers
        // and not only that its lines were left on screen.
        EXPECT_EQ(databaseCalls->getAllTags(), std::vector<std::u16string>{u"red"});
    }
}

TEST_F(GuiConnectServer, AReadOnlyRoleBrowsesAndItsImportFailsWholeInTheWindow) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    fillServer(database);
    // With SELECT alone the role can fill both lists, but the import's first write is refused.
    database.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO dm_reader");
    connect(database.conninfo("dm_reader"), "");
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(lines(fileBrowser), (Names{"gear.stl", "cog.obj"}));

    // Gives the import something new to store; without it there might be no write for the server
    // to refuse.
    writeFile(folder / "models" / "new" / "part.stl", "solid x\nendsolid x\n");
    {
        ConsoleCapture quiet;
        runFileLoaderCallback(nullptr, nullptr);
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("may not change the catalogue"), std::string::npos) << alerts[0];
    EXPECT_EQ(lines(fileBrowser), (Names{"gear.stl", "cog.obj"}));
    // The count is read through the test database's own connection. It is still gear.stl and
    // cog.obj, so no part of the failed import was kept.
    EXPECT_EQ(database.rows("SELECT count(*) FROM Files")[0][0], "2");
}

TEST_F(GuiConnectServer, ALostServerIsShownInTheWindowAndTheNextActionReconnects) {
    SKIP_WITHOUT_PG_SERVER();
    // This test restarts and stops its server, so it needs one of its own; the shared one serves
    // the other tests.
    PrivateServer server;
    connect(server.conninfo(), "");
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    runFileLoaderCallback(nullptr, nullptr);  // an empty folder: the tables stay empty
    writeFile(folder / "models" / "shelf" / "part.stl", "solid x\nendsolid x\n");
    runFileLoaderCallback(nullptr, nullptr);
    ASSERT_EQ(lines(fileBrowser), Names{"part.stl"});

    // Restarted between two actions: the next one connects again unasked.
    ASSERT_EQ(server.script("restart"), 0);
    // Choosing a tag needs an answer from the server, and the connection from before the restart
    // is dead, so a list without an alert proves that a new one was made.
    clickTag(tagBrowser, lineOf(tagBrowser, "shelf"), 2);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(lines(fileBrowser), Names{"part.stl"});

    // Gone for good: the window says so.
    ASSERT_EQ(server.script("stop"), 0);
    // Even an empty filter text asks the catalogue again, which is enough to notice the outage.
    // The list keeps its lines instead of being emptied.
    typeInto(fileFilterInput, "");
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts[0].find("The catalogue server could not answer"), std::string::npos) << alerts[0];
    EXPECT_EQ(lines(fileBrowser), Names{"part.stl"});
    typeInto(tagFilterInput, "");
    // The folders of the model's path in order: /tmp/<folder>/models/shelf/part.stl gives four
    // tags. The list must still hold them after a refill that failed.
    const Names tagsShown{"tmp", folder.filename().string(), "models", "shelf"};
    EXPECT_EQ(lines(tagBrowser), tagsShown);
    // The outage was told once; the failed import says its own words.
    EXPECT_EQ(alerts.size(), 1u);
    alerts.clear();
    runFileLoaderCallback(nullptr, nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("cannot be reached"), std::string::npos) << alerts[0];
    EXPECT_EQ(lines(fileBrowser), Names{"part.stl"});
    EXPECT_EQ(lines(tagBrowser), tagsShown);
}

TEST_F(GuiConnectServer, AnAtSignInTheCatalogueNameIsShownAsItIs) {
    // FLTK would take "@share.db" for a symbol and show "team" alone.
    openCatalogue({{{"a.stl", "/m/a.stl"}}, {}, {}}, "team@share.db");
    // Only the label doubles the sign; the name kept by the program stays as the file is called.
    EXPECT_EQ(databaseName, "team@share.db");
    EXPECT_STREQ(databaseNameBox->label(), "team@@share.db");
}

// Runs the real dialog once for each button. The same values are typed both times, so the empty
// strings after "Cancel" show that typed text is dropped and not that none was there.
TEST_F(GuiConnectServer, TheDialogHidesThePasswordAndCancelAsksNothing) {
    struct Case {
        const char* button;
        bool answered;
    };
    for (const Case c : {Case{"Connect", true}, Case{"Cancel", false}}) {
        // FLTK takes a plain function and a void pointer, so the callback cannot capture anything.
        // This struct carries the button in and the finding out, and it outlives the dialog
        // because askForServer returns only after the answer.
        struct Press {
            const char* button;
            bool secretField = false;
        } press{c.button};
        // Queued before askForServer is called, since that call blocks; the timeout fires inside
        // the dialog's own event loop.
        Fl::add_timeout(
            0.05,
            [](void* data) {
                auto* press = static_cast<Press*>(data);
                Fl_Window* dialog = onlyShown("Connect to Catalogue Server");
                if (dialog == nullptr) return;
                childLabelled<Fl_Input>(dialog, "Connection:")->value("host=files.example dbname=models");
                auto* secret = childLabelled<Fl_Input>(dialog, "Password:");
                // Fl_Secret_Input derives from Fl_Input, so the lookup by label finds either kind
                // and only this cast tells whether the typing is hidden.
                press->secretField = dynamic_cast<Fl_Secret_Input*>(secret) != nullptr;
                secret->value("typed-secret");
                childLabelled<Fl_Button>(dialog, press->button)->do_callback();
            },
            &press);
        std::string conninfo, password;
        EXPECT_EQ(askForServer(conninfo, password), c.answered) << c.button;
        EXPECT_TRUE(press.secretField);
        EXPECT_EQ(conninfo, c.answered ? "host=files.example dbname=models" : "");
        EXPECT_EQ(password, c.answered ? "typed-secret" : "");
    }
}

TEST_F(GuiConnectServer, APasswordTypedIntoTheConnectionTextIsNotOfferedAgain) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    fillServer(database);
    database.exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO dm_password");
    // The window's own dialog answers, as the user sees it.
    testPrompts.onPassword = askForServer;
    // One visit to the dialog: what to type, and what was seen on opening. An empty typed text
    // makes the visit end with "Cancel", so it only looks.
    struct Dialog {
        std::string typed;  // typed into "Connection:" and connected, when not empty
        std::string offered, hint;
    };
    auto openDialog = [](Dialog& dialog) {
        Fl::add_timeout(
            0.05,
            [](void* data) {
                auto* dialog = static_cast<Dialog*>(data);
                Fl_Window* window = onlyShown("Connect to Catalogue Server");
                if (window == nullptr) return;
                auto* connection = childLabelled<Fl_Input>(window, "Connection:");
                // Read before the field is overwritten below, as this is the text offered from the
                // previous connection.
                dialog->offered = connection->value();
                for (int i = 0; i < window->children(); ++i) {
                    const char* label = window->child(i)->label();
                    if (label != nullptr && std::string(label).find("own field") != std::string::npos)
                        dialog->hint = label;
                }
                connection->value(dialog->typed.c_str());
                childLabelled<Fl_Button>(window, dialog->typed.empty() ? "Cancel" : "Connect")->do_callback();
            },
            &dialog);
    };
    // The URI leaves the host after "@" empty and passes host and port as query parameters, which
    // lets the host be a socket folder full of slashes.
    const std::string uri = "postgresql://dm_password:" + std::string(kTestPassword) + "@/" + database.name() +
                            "?host=" + database.host() + "&port=" + pgOption(pgTestServer(), "port");
    for (const auto& [typed, remembered] : std::vector<std::pair<std::string, std::string>>{
             {database.conninfo("dm_password") + " password=" + kTestPassword, database.conninfo("dm_password")},
             {uri, "postgresql://dm_password@/" + database.name()}}) {
        Dialog connecting{typed};
        openDialog(connecting);
        {
            ConsoleCapture quiet;
            connectServerCallback(nullptr, nullptr);
        }
        ASSERT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_EQ(databaseName, database.name() + "@" + database.host());

        Dialog again;
        openDialog(again);
        connectServerCallback(nullptr, nullptr);
        EXPECT_EQ(again.offered.find(kTestPassword), std::string::npos) << again.offered;
        // rfind with position 0 tests for a prefix. For the URI, only the part up to the database
        // name is compared and the query after it is left open.
        EXPECT_EQ(again.offered.rfind(remembered, 0), 0u) << again.offered;
        EXPECT_NE(again.hint.find("A password belongs in its own field"), std::string::npos) << again.hint;
    }
}

TEST_F(GuiConnectServer, AnImportWaitsInTheWindowForAnotherUntilCancelled) {
    SKIP_WITHOUT_PG_SERVER();
    PgTestDatabase database;
    fillServer(database);
    connect(database.conninfo(), "");
    ASSERT_TRUE(alerts.empty()) << alerts.front();
    writeFile(folder / "models" / "new" / "part.stl", "solid x\nendsolid x\n");

    // Another desktop's import is writing, for longer than the busy timeout.
    PGconn* other = PQconnectdb(database.conninfo().c_str());
    pgRows(other, "BEGIN");
    pgRows(other, "SELECT pg_advisory_xact_lock(" + std::to_string(PgStore::kImportLockKey) + ")");

    // The real window; "Cancel" is pressed a second after it says it waits.
    struct Seen {
        std::vector<std::string> phases;
        std::chrono::steady_clock::time_point waitingSince{};
    };
    // Shared, because the import owns and destroys its watcher while the test still reads the
    // phases afterwards.
    auto seen = std::make_shared<Seen>();
    class CancelWhileWaiting : public ImportWatcher {
    public:
        explicit CancelWhileWaiting(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
        // Passes each call on to the real window and notes its text, adding a phase only when it
        // differs from the last. The answer is taken before the button is pressed, so a press made
        // here can take effect only in a later call.
        bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) override {
            const bool go = window_.keepGoing(phase, filesSeen, modelsFound);
            const std::string shown = window_.phaseText();
            if (seen_->phases.empty() || seen_->phases.back() != shown) seen_->phases.push_back(shown);
            const auto now = std::chrono::steady_clock::now();
            // A zero time point means that no waiting was seen yet, so only the first waiting call
            // starts the clock.
            if (phase == Phase::Waiting && seen_->waitingSince == std::chrono::steady_clock::time_point{})
                seen_->waitingSince = now;
            if (phase == Phase::Waiting && now - seen_->waitingSince > std::chrono::seconds(1))
                window_.cancelButton()->do_callback();
            return go;
        }

    private:
        ImportProgressWindow window_{nullptr};
        std::shared_ptr<Seen> seen_;
    };
    testPrompts.onWatchImport = [seen] { return std::make_unique<CancelWhileWaiting>(seen); };
    databaseCalls->setBusyTimeout(100);
    {
        ConsoleCapture console;
        runFileLoaderCallback(nullptr, nullptr);
        EXPECT_NE(console.out.find("Import cancelled: nothing was stored."), std::string::npos) << console.out;
    }
    // Waited ten times the busy timeout, until the user said no more.
    EXPECT_EQ(seen->phases, (Names{"Walking the folders...", "Storing in the catalogue...",
                                   "Waiting for another import to finish…"}));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(database.rows("SELECT count(*) FROM Files")[0][0], "2");

    // Once the other has finished, the same import stores what is new.
    pgRows(other, "COMMIT");
    PQfinish(other);
    // Takes the cancelling watcher away, so that the second import is left to run to its end.
    testPrompts.onWatchImport = nullptr;
    {
        ConsoleCapture quiet;
        runFileLoaderCallback(nullptr, nullptr);
    }
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // The two files from fillServer and part.stl, which the cancelled import had left out.
    EXPECT_EQ(database.rows("SELECT count(*) FROM Files")[0][0], "3");
}
