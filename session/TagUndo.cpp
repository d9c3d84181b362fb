/*
 * Holds one tag change at a time: a new record replaces the last, and a successful undo or a
 * forget empties it. Undo itself is the catalogue's work; this side passes it the recorded change
 * and turns the outcome into a message. The free functions build the labels and questions around
 * an edit, and fix up the selected names after a rename.
 */
#include "session/TagUndo.h"

#include <algorithm>

#include "catalogue/DatabaseCalls.h"

void TagUndo::record(TagChange made, std::string name) {
    recorded = std::move(made);
    what = std::move(name);
}

void TagUndo::forget() {
    // Both go together: available() and menuLabel() look at the label alone, so a label left
    // behind would offer an undo of an empty change.
    recorded = TagChange{};
    what.clear();
}

std::string TagUndo::menuLabel() const {
    return what.empty() ? "Undo" : "Undo " + what;
}

int TagUndo::undo(DatabaseCalls& calls, std::string& message) {
    UndoShortfall shortfall;
    const int result = calls.undoTagChange(recorded, shortfall);
    // A failed undo returns before forget(), so the same change can be tried again.
    if (result != kCatalogueDone) {
        message = calls.lastWriteFailure();
        return result;
    }
    message = shortfall.words();
    forget();
    return result;
}

std::string countOf(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string addTagsLabel(std::size_t tags, std::size_t files) {
    return "Add Tags (" + countOf(tags, "tag", "tags") + " on " + countOf(files, "file", "files") + ")";
}

std::string removeTagsLabel(std::size_t tags, std::size_t files) {
    return "Remove Tags (" + countOf(tags, "tag", "tags") + " from " + countOf(files, "file", "files") + ")";
}

std::string renameLabel(const std::string& from, const std::string& to) {
    return "Rename \"" + from + "\" to \"" + to + "\"";
}

std::string mergeLabel(const std::string& from, const std::string& into) {
    return "Merge \"" + from + "\" into \"" + into + "\"";
}

std::string deleteLabel(const std::string& name) {
    return "Delete Tag \"" + name + "\"";
}

// The counts are cast to an unsigned type, so they must not be negative.
std::string mergeQuestion(const std::string& from, long long fromFiles, const std::string& into, long long intoFiles) {
    const auto files = [](long long count) { return countOf(static_cast<std::size_t>(count), "file", "files"); };
    return "Merge \"" + from + "\" (" + files(fromFiles) + ") into \"" + into + "\" (" + files(intoFiles) + ")?";
}

std::string deleteQuestion(const std::string& name, long long files) {
    return "Delete the tag \"" + name + "\"? " +
           countOf(static_cast<std::size_t>(files), "file carries", "files carry") + " it.";
}

std::string tagCountLine(const TagCount& count, std::size_t chosenFiles) {
    return count.name + " \u2014 " + std::to_string(count.files) + " of " + countOf(chosenFiles, "file", "files");
}

void renameInSelection(std::vector<std::string>& selected, const std::string& from, const std::string& to) {
    const auto place = std::find(selected.begin(), selected.end(), from);
    if (place == selected.end()) return;
    // With {"Frod", "Ford"} selected, renaming Frod to Ford leaves {"Ford"}; with {"Frod", "Boat"}
    // it gives {"Ford", "Boat"}.
    if (std::find(selected.begin(), selected.end(), to) != selected.end())
        selected.erase(place);
    else
        *place = to;
}
