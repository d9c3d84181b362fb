// A model named on the command line ("dravenmoss PATH", a file manager's
// "Open With"): shown in the pane at start, and its line chosen in "Files"
// once a catalogue that holds it is open.
#pragma once

#include <string>
#include <vector>

#include "core/FileEntry.h"

// The model argument: the first argument after the program's name that is
// neither empty nor starts with '-' (those are ignored, each with a console
// line saying how to name such a file); empty when none.
std::string modelArgument(int argc, char** argv);

// What an argument names: a path, or why it names none.
struct ArgumentPath {
    std::string path;     // absolute, "." and ".." taken out; empty when problem is set
    std::string problem;  // empty when path is set
};

// A file address ("file:///…" or "file://localhost/…", percent-decoded) or a
// path; a relative path is taken against workingFolder.
ArgumentPath pathOfArgument(const std::string& argument, const std::string& workingFolder);

// Why the file at the path cannot be shown (missing, a folder, no regular
// file, not readable); empty when it can be opened for reading.
std::string unreadableReason(const std::string& path);

// The line of "Files" (1-based) whose entry lies at the path; 0 when none does.
int lineOfFile(const std::vector<FileEntry>& files, const std::string& path);

// At start, after the main window is shown: shows the argument's model in the
// pane and chooses its line when the open catalogue holds it. An argument that
// names no readable model is reported in an alert and on the error stream,
// and the program goes on.
void showModelFromCommandLine(const std::string& argument);

// After a catalogue is opened: while the pane still shows the command line's
// model, its line in "Files" (when the catalogue holds it) is shown as a
// click shows it.
void chooseCommandLineModel();

// Forgets the command line's model, as when another file is shown (tests).
void forgetCommandLineModel();
