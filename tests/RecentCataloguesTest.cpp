// The list of the catalogues opened last, as recent.txt keeps it, and the
// connection text it keeps for a server.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "app/RecentCatalogues.h"
#include "catalogue/PgConnection.h"
#include "tests/ProcessSupport.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using Kind = RecentCatalogue::Kind;

namespace {

std::vector<std::string> textsOf(const RecentCatalogues& recent) {
    std::vector<std::string> texts;
    for (const RecentCatalogue& entry : recent.entries()) texts.push_back(entry.text);
    return texts;
}

}  // namespace

TEST(RecentCatalogues, KeepsTheLastFiveNewestFirstAndWritesThemWhole) {
    TempDir dir;
    const std::string path = dir.str("recent.txt");
    RecentCatalogues recent(path);
    recent.load();
    EXPECT_TRUE(recent.entries().empty());
    std::string error;
    for (const char* name : {"/a.db", "/b.db", "/c.db", "/d.db", "/e.db", "/f.db"})
        ASSERT_TRUE(recent.add({Kind::File, name}, error)) << error;
    EXPECT_EQ(textsOf(recent), (std::vector<std::string>{"/f.db", "/e.db", "/d.db", "/c.db", "/b.db"}));
    // Opened again: moved to the front, not listed twice; a server beside a file of the same text.
    ASSERT_TRUE(recent.add({Kind::File, "/c.db"}, error));
    ASSERT_TRUE(recent.add({Kind::Server, "host='h' dbname='d'"}, error));
    EXPECT_EQ(textsOf(recent), (std::vector<std::string>{"host='h' dbname='d'", "/c.db", "/f.db", "/e.db", "/d.db"}));
    EXPECT_EQ(readFile(path), "server host='h' dbname='d'\nfile /c.db\nfile /f.db\nfile /e.db\nfile /d.db\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "a temporary was left";

    // A path with a line break cannot be told apart from two lines: not kept.
    ASSERT_TRUE(recent.add({Kind::File, "/x\n/y.db"}, error));
    EXPECT_EQ(recent.entries().size(), 5u);
    EXPECT_EQ(recent.entries().front().text, "host='h' dbname='d'");

    RecentCatalogues again(path);
    again.load();
    EXPECT_EQ(again.entries(), recent.entries());
}

TEST(RecentCatalogues, ReadsOnlyItsOwnLinesAndSaysWhenItCannotWrite) {
    TempDir dir;
    writeFile(dir.path() / "recent.txt", "file /one.db\r\nnonsense\nfile \nserver dbname=x\n\nfile /two.db\n");
    RecentCatalogues recent(dir.str("recent.txt"));
    recent.load();
    ASSERT_EQ(recent.entries().size(), 3u);
    EXPECT_EQ(recent.entries()[0], (RecentCatalogue{Kind::File, "/one.db"}));
    EXPECT_EQ(recent.entries()[1], (RecentCatalogue{Kind::Server, "dbname=x"}));
    EXPECT_EQ(recent.entries()[2], (RecentCatalogue{Kind::File, "/two.db"}));

    // A folder where the file should be: the list in memory still has the catalogue.
    fs::create_directories(dir.path() / "taken");
    RecentCatalogues blocked((dir.path() / "taken").string());
    std::string error;
    EXPECT_FALSE(blocked.add({Kind::File, "/m.db"}, error));
    EXPECT_EQ(error.rfind("Recent catalogues not saved: ", 0), 0u) << error;
    EXPECT_EQ(textsOf(blocked), std::vector<std::string>{"/m.db"});
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
}

TEST(RecentCatalogues, AServersTextIsKeptWithoutItsPassword) {
    const char* secret = "s3cr'et\\pw";
    const std::string cases[] = {
        "host=files.example port=5433 dbname=models user=ann password='s3cr\\'et\\\\pw' sslmode=require",
        "postgresql://ann:s3cr'et%5Cpw@files.example:5433/models?sslmode=require",
        "postgresql://ann@files.example:5433/models?sslmode=require&password=s3cr'et%5Cpw",
    };
    for (const std::string& conninfo : cases) {
        SCOPED_TRACE(conninfo);
        const std::string kept = withoutPassword(conninfo);
        EXPECT_EQ(kept.find("s3cr"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("password"), std::string::npos) << kept;
        // libpq reads the same connection from it, the password aside.
        std::map<std::string, std::string> before, after;
        for (auto [text, into] : {std::pair{conninfo, &before}, std::pair{kept, &after}}) {
            PQconninfoOption* options = PQconninfoParse(text.c_str(), nullptr);
            ASSERT_NE(options, nullptr) << text;
            for (PQconninfoOption* o = options; o->keyword != nullptr; ++o)
                if (o->val != nullptr) (*into)[o->keyword] = o->val;
            PQconninfoFree(options);
        }
        EXPECT_EQ(before["password"], secret);
        before.erase("password");
        EXPECT_EQ(after, before);
        EXPECT_EQ(after["host"], "files.example");
    }
}
