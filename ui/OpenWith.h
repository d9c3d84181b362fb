// "Open File" and the "Open With" programs of the context menu: splitting a
// configured command into arguments and starting it without a shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

// One configured program: the submenu's label and its command line, in which
// "{file}" stands for the model's path.
struct OpenWithCommand {
    std::string name;
    std::string command;
};

// The programs of "Open With", in menu order; start-up hands them over.
void setOpenWithCommands(std::vector<OpenWithCommand> commands);
const std::vector<OpenWithCommand>& openWithCommands();

// Splits a command line into arguments: blanks (space, tab) separate them,
// double quotes group blanks into one, and inside quotes a backslash escapes
// a quote or a backslash (elsewhere it is an ordinary character). Nothing else
// is special. Empty (with errorText) when a quote is not closed.
std::optional<std::vector<std::string>> splitCommand(const std::string& command, std::string& errorText);

// The arguments with the file put in: "{file}" anywhere in an argument is
// replaced by the path, the argument staying one argument; when no argument
// names "{file}", the path is added as the last argument.
std::vector<std::string> withFile(std::vector<std::string> arguments, const std::string& file);

// A menu label that Fl_Menu_ shows as the text itself ("&" doubled).
std::string literalMenuLabel(const std::string& text);

// Opens the file with the configured program, or in the desktop's default
// application (openFileInDesktop). A program that cannot start is reported on
// the console and alerted (prompts()); false then. The desktop's
// opener that ends with a failure is told as openerFailureTeller says.
bool openWith(const OpenWithCommand& program, const std::string& file);
bool openFileInDesktop(const std::string& file);

// What "Open File" (openFileInDesktop) and "Open" hand the desktop's opener, so
// that they learn how it ended without the window waiting for it: a failure is
// told on the console and alerted (prompts()), in plain words, naming the
// "Open With" programs for a file; when the desktop has no program for the file,
// prompts().choose offers those programs and the chosen one is started.
platform::OpenerDone openerFailureTeller(const std::string& location, bool folder);

// The text for an opener that ended with a failure for the file (or the folder).
std::string openerFailureText(const std::string& location, bool folder, const platform::OpenerResult& result,
                              const std::vector<OpenWithCommand>& programs);

// True when a catalogued location may be handed to another program (`how`
// names it): only an absolute path may, since a program would take one that
// starts with '-' for an option. Otherwise reported on the console and
// alerted (prompts()), and false.
bool locationMayBeOpened(const std::string& location, const std::string& how);
