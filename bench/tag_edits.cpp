// Tag edit benchmark on the file store: merge and delete of a tag carried by
// 100,000 files, removal of one tag from 10,000 chosen files, and the undo of
// each, on a catalogue made by the real import (each file carries 5 to 10
// folder tags). Every edit is timed from the call to its landed commit; each
// undo brings the catalogue back to the same start for the next. No window.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "CataloguePaths.h"
#include "catalogue/DatabaseCalls.h"
#include "core/DiagnosticFiles.h"

namespace {

constexpr double kTargetMs = 1000;

bool fails = false;

double timedMs(const std::function<int()>& work) {
    const auto start = std::chrono::steady_clock::now();
    std::cout.setstate(std::ios::failbit);
    const int result = work();
    std::cout.clear();
    if (result != 0) fails = true;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, std::size_t rows, double ms) {
    std::printf("%-56s %7zu links  %8.1f ms  (target %4.0f ms) %s\n", what, rows, ms, kTargetMs,
                ms <= kTargetMs ? "ok" : "OVER");
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("dravenmoss-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    diagnostics::setFolder(folder.string());
    const std::string path = (folder / "bench.db").string();
    DatabaseCalls calls;
    calls.pathForm = platform::PathForm{u"", u'/'};
    std::cout.setstate(std::ios::failbit);
    const std::vector<std::u16string> paths = benchdata::cataloguePaths();
    if (calls.openDatabase(path.c_str()) != 0 || calls.importFiles(paths) != 0) return 1;
    std::cout.clear();
    std::printf("catalogue: %zu files; \"bench\" on %lld of them\n", paths.size(), calls.filesCarryingTag("bench"));

    const auto editAndUndo = [&](const char* what, const char* undoWhat, const std::function<int(TagChange&)>& edit) {
        TagChange change;
        const double ms = timedMs([&] { return edit(change); });
        report(what, change.addedLinks.size() + change.removedLinks.size(), ms);
        UndoShortfall shortfall;
        const double undoMs = timedMs([&] { return calls.undoTagChange(change, shortfall); });
        if (!shortfall.none()) fails = true;
        report(undoWhat, change.addedLinks.size() + change.removedLinks.size(), undoMs);
    };
    editAndUndo("merge \"bench\" (every file) into \"even\" (half)", "  undo of the merge",
                [&](TagChange& change) { return calls.mergeTag("bench", "even", change); });
    editAndUndo("delete \"bench\" (every file)", "  undo of the delete",
                [&](TagChange& change) { return calls.deleteTag("bench", change); });
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < paths.size() && chosen.size() < 10000; i += 7)
        chosen.push_back(std::string(paths[i].begin(), paths[i].end()));
    editAndUndo("remove \"bench\" from 10,000 chosen files", "  undo of the removal",
                [&](TagChange& change) { return calls.removeTagsFromFiles({"bench"}, chosen, change); });
    std::printf("after the undos: \"bench\" on %lld files, \"even\" on %lld\n", calls.filesCarryingTag("bench"),
                calls.filesCarryingTag("even"));

    calls.closeConnection();
    std::filesystem::remove_all(folder);
    if (fails) std::printf("an edit or an undo failed or fell short\n");
    return fails ? 1 : 0;
}
