// The catalogue on a PostgreSQL server beside the SQLite file, in one run:
// a 100,000-model import, the same import again (everything known), and the
// lists' queries. The server is a private one started for the run
// (tests/pg/test-server.sh, durable: it flushes to disk as a real one does)
// and reached over its Unix socket, so the figures hold no network time.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/CataloguePaths.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/PgStore.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"

namespace {

// The work returns nothing, so what it reads or whether it failed has to leave through its
// captures.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of five runs: the lists' queries are quick and vary.
double medianSeconds(const std::function<void()>& work) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(seconds(work));
    std::sort(runs.begin(), runs.end());
    // Index 2 is the middle of the five sorted runs; with another number of runs this index has to
    // change too.
    return runs[2];
}

// The times are in seconds: fresh and again come from one run each, the rest are medians of five.
// The two counts are what main checks at the end.
struct Figures {
    double fresh = 0, again = 0, allFiles = 0, allTags = 0, byTag = 0, tagsOfFile = 0, byThreeAny = 0, byThreeAll = 0;
    std::size_t files = 0, tagged = 0;
};

// Runs the same steps whichever store stands behind calls. The store has to start empty and the
// imports come first, as the queries below read what they left.
Figures measure(DatabaseCalls& calls, const std::vector<std::u16string>& paths) {
    calls.pathForm = platform::PathForm{u"", u'/'};
    Figures figures;
    // Or-ed over both imports, so a failure of the first is still seen after the second succeeds.
    int result = 0;
    {
        console::Listening quiet([](console::Stream, const std::string&) {});
        figures.fresh = seconds([&] { result |= calls.importFiles(paths); });
        // Has to follow the fresh import on the same store: only then is each path already known.
        figures.again = seconds([&] { result |= calls.importFiles(paths); });
    }
    if (result != 0) std::printf("an import failed: %s\n", calls.lastWriteFailure().c_str());
    std::vector<FileEntry> files;
    figures.allFiles = medianSeconds([&] { calls.readAllFiles(files); });
    // The list was filled five times over, yet main expects the size of a single listing here, so
    // this relies on each read replacing the contents.
    figures.files = files.size();
    figures.allTags = medianSeconds([&] { calls.getAllTags(); });
    figures.byTag = medianSeconds([&] { calls.readFilesByTags({"even"}, files); });
    // Taken now because the queries by three tags reuse the same list.
    figures.tagged = files.size();
    // Three tags: every file's, half of them, and one folder's 50.
    const std::vector<std::string> three{"bench", "even", "folder0"};
    figures.byThreeAny = medianSeconds([&] { calls.readFilesByTags(three, files); });
    figures.byThreeAll = medianSeconds([&] { calls.readFilesByAllTags(three, files); });
    // A path from the middle of the import, index 50,000 of 100,000; the list of paths must not be
    // empty.
    const std::string location = wideToUtf8(paths[paths.size() / 2]);
    figures.tagsOfFile = medianSeconds([&] { calls.getTagsForFile(location); });
    return figures;
}

// Linux gives kilobytes, and the division drops the fraction. The figure covers this process with
// both stores measured in it, but not the server, which runs as a process of its own.
long peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main() {
    // mkdtemp writes the name it chose over the six X's, so it needs a writable string. It makes
    // the folder for its owner alone, hence the permission added further down.
    std::string pattern = (std::filesystem::temp_directory_path() / "dravenmoss-bench-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    diagnostics::setFolder(folder.string());
    const std::string serverFolder = (folder / "server").string();
    // Ends in a space because the verb, start or stop, is appended directly.
    const std::string script = std::string("bash ") + DRAVENMOSS_SOURCE_DIR + "/tests/pg/test-server.sh ";
    // Run as root, the server's owner must reach its folder.
    std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    // Only the script's standard output is dropped, so what it writes to the error stream still
    // shows.
    if (std::system((script + "start " + serverFolder + " --durable >/dev/null").c_str()) != 0) {
        std::printf("the PostgreSQL server did not start\n");
        return 1;
    }

    const std::vector<std::u16string> paths = benchdata::cataloguePaths();
    Figures file, server;
    {
        // The store is opened before it is moved into calls, as the pointer is empty afterwards.
        // The block ends the file's turn before the server's begins.
        auto store = std::make_unique<SqliteStore>();
        {
            console::Listening quiet([](console::Stream, const std::string&) {});
            store->openOrCreate((folder / "catalogue.db").string());
        }
        DatabaseCalls calls(std::move(store));
        file = measure(calls, paths);
    }
    {
        auto store = std::make_unique<PgStore>();
        {
            console::Listening quiet([](console::Stream, const std::string&) {});
            // A host that begins with a slash is taken as the folder of a Unix socket, not as a
            // network name.
            store->openOrCreate("host=" + serverFolder + " dbname=postgres user=dravenmoss");
        }
        DatabaseCalls calls(std::move(store));
        server = measure(calls, paths);
    }
    // Comes after the block that held the connection and before the folder is removed, since the
    // server's files lie inside it.
    std::system((script + "stop " + serverFolder).c_str());
    std::filesystem::remove_all(folder);

    std::printf("\npaths %zu; files listed: file %zu, server %zu; tagged \"even\": file %zu, server %zu\n",
                paths.size(), file.files, server.files, file.tagged, server.tagged);
    std::printf("%-34s %12s %12s\n", "seconds", "SQLite file", "server");
    const auto row = [](const char* what, double a, double b) { std::printf("%-34s %12.4f %12.4f\n", what, a, b); };
    row("import of 100,000 new models", file.fresh, server.fresh);
    row("the same import again", file.again, server.again);
    row("all files (Files list)", file.allFiles, server.allFiles);
    row("all tags (Tags list)", file.allTags, server.allTags);
    row("files by tag (half the files)", file.byTag, server.byTag);
    row("tags of one file", file.tagsOfFile, server.tagsOfFile);
    row("files by three tags, any", file.byThreeAny, server.byThreeAny);
    row("files by three tags, all", file.byThreeAll, server.byThreeAll);
    std::printf("peak memory of the run: %ld MiB\n", peakMiB());
    // Only the counts decide the exit code; a slow run still returns 0. For 100,000 paths each
    // side must list 100,000 files and 50,000 tagged "even".
    const bool ok = file.files == paths.size() && server.files == paths.size() && file.tagged == paths.size() / 2 &&
                    server.tagged == paths.size() / 2;
    if (!ok) std::printf("UNEXPECTED COUNTS\n");
    return ok ? 0 : 1;
}
