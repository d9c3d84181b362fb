// The last tag change of this run, for "Edit/Undo", and the words the tag
// edits show. Plain code without the toolkit: the window's menu only asks it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/TagChange.h"

class DatabaseCalls;

class TagUndo {
public:
    // Keeps change as the one to undo, named by what ("Rename "Frod" to "Ford"").
    void record(TagChange change, std::string what);
    // Nothing left to undo (another catalogue was opened).
    void forget();
    bool available() const { return !what.empty(); }
    // The change to undo (empty when none).
    const TagChange& change() const { return recorded; }
    // The menu's text: "Undo" alone when there is nothing to undo.
    std::string menuLabel() const;
    // Takes the change back in one transaction. 0 when it landed (the record
    // is then gone, and message says what could not be restored, if
    // anything); else the failure, with message the reason and the record kept.
    int undo(DatabaseCalls& calls, std::string& message);

private:
    TagChange recorded;
    std::string what;
};

// How many, with the noun in the right number ("1 tag", "3 files").
std::string countOf(std::size_t count, const char* one, const char* many);
std::string addTagsLabel(std::size_t tags, std::size_t files);     // Add Tags (2 tags on 5 files)
std::string removeTagsLabel(std::size_t tags, std::size_t files);  // Remove Tags (1 tag from 2 files)
std::string renameLabel(const std::string& from, const std::string& to);
std::string mergeLabel(const std::string& from, const std::string& into);
std::string deleteLabel(const std::string& name);

// The questions before a merge and a delete.
std::string mergeQuestion(const std::string& from, long long fromFiles, const std::string& into, long long intoFiles);
std::string deleteQuestion(const std::string& name, long long files);
// A line of the Remove Tags window: "Ford — 3 of 5 files".
std::string tagCountLine(const TagCount& count, std::size_t chosenFiles);

// The selection after a rename or merge of from into to: to takes from's place
// (once: when to is selected already, from just leaves).
void renameInSelection(std::vector<std::string>& selected, const std::string& from, const std::string& to);
