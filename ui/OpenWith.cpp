/*
 * Turns configured command lines into started programs, and tells of a failure on the console and
 * in an alert. openWith checks the location, splits the command, gets a path from pathForProgram
 * and only then puts it into the arguments and starts the program; openFileInDesktop leaves the
 * choice of program to the desktop. The desktop's opener may fail later on another thread, so its
 * result goes through Fl::awake to tellOpenerFailure on the window's thread, which may lead back
 * into openWith.
 */
#include "ui/OpenWith.h"

#include <FL/Fl.H>

#include <memory>

#include "core/Console.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "session/Prompts.h"
#include "session/UnpackedMembers.h"
#include "ui/Dialogs.h"

namespace {

constexpr const char* kFilePlaceholder = "{file}";

std::vector<OpenWithCommand>& storedCommands() {
    static std::vector<OpenWithCommand> commands;
    return commands;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The console line and the window's alert for a program that did not start.
bool reportFailure(const std::string& what, const std::string& reason) {
    const std::string text = "Could not open with " + what + ": " + reason;
    console::err(text);
    prompts().alert(text);
    return false;
}

}  // namespace

void setOpenWithCommands(std::vector<OpenWithCommand> commands) {
    storedCommands() = std::move(commands);
}

// The reference is to the live list, which setOpenWithCommands replaces; code that holds the
// programs while a dialog runs takes a copy, as tellOpenerFailure does.
const std::vector<OpenWithCommand>& openWithCommands() {
    return storedCommands();
}

// One pass over the characters, with quotes opening and closing anywhere inside an argument: view
// "my file".stl "" gives three arguments, namely view, my file.stl and an empty one.
std::optional<std::vector<std::string>> splitCommand(const std::string& command, std::string& errorText) {
    std::vector<std::string> arguments;
    std::string current;
    // Kept apart from current being empty: a pair of quotes with nothing inside still makes an
    // argument, while a run of blanks makes none.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (quoted) {
            // A backslash before any other character stays as it is, so a quoted C:\tools needs no
            // doubling. A quoted path that ends in a backslash does: otherwise that backslash
            // escapes the closing quote, and the quote counts as not closed.
            const bool escape =
                c == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\');
            if (escape) {
                current += command[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (isBlank(c)) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            inArgument = true;
            if (c == '"') {
                quoted = true;
            } else {
                current += c;
            }
        }
    }
    if (quoted) {
        errorText = "a double quote is not closed";
        return std::nullopt;
    }
    // The last argument has no blank behind it that would have stored it in the loop.
    if (inArgument) arguments.push_back(current);
    return arguments;
}

// The search goes on behind each placeholder in the original argument, never in the inserted path,
// so a file whose own name contains "{file}" is not expanded again. With /a b.stl, --in={file}
// becomes the single argument --in=/a b.stl.
std::vector<std::string> withFile(std::vector<std::string> arguments, const std::string& file) {
    const std::string placeholder = kFilePlaceholder;
    bool named = false;
    for (std::string& argument : arguments) {
        std::string filled;
        std::size_t from = 0;
        for (std::size_t at = argument.find(placeholder); at != std::string::npos;
             at = argument.find(placeholder, from)) {
            filled.append(argument, from, at - from).append(file);
            from = at + placeholder.size();
            named = true;
        }
        // The rest behind the last placeholder; with none found, from is still 0 and the whole
        // argument is copied unchanged.
        argument = filled.append(argument, from, std::string::npos);
    }
    if (!named) arguments.push_back(file);
    return arguments;
}

std::string literalMenuLabel(const std::string& text) {
    std::string label;
    for (const char c : text) {
        if (c == '&') label += '&';
        label += c;
    }
    return label;
}

bool locationMayBeOpened(const std::string& location, const std::string& how) {
    if (platform::isAbsolutePath(location)) return true;
    return reportFailure(how, "the location \"" + location + "\" is not an absolute path, so nothing was started");
}

// Each step reports its own failure and ends the call. True means that startProgram reported no
// failure, not that the program could read the file.
bool openWith(const OpenWithCommand& program, const std::string& file) {
    if (!locationMayBeOpened(file, "\"" + program.name + "\"")) return false;
    std::string errorText;
    const auto arguments = splitCommand(program.command, errorText);
    if (!arguments) return reportFailure("\"" + program.name + "\"", errorText);
    // A blank command splits without an error into no arguments. Without this check withFile would
    // add the path as the only argument, and the model itself would stand where the program
    // belongs.
    if (arguments->empty()) return reportFailure("\"" + program.name + "\"", "the command is empty");
    const std::optional<std::string> path = pathForProgram(file, errorText);
    if (!path) return reportFailure("\"" + program.name + "\"", errorText);
    // The path goes in after the split, so blanks or quotes in it cannot divide it into several
    // arguments.
    if (!platform::startProgram(withFile(*arguments, *path), errorText))
        return reportFailure("\"" + program.name + "\"", errorText);
    return true;
}

// The teller gets the location as it was given, not the result of pathForProgram, so later
// messages name that location and openWith can convert it afresh. True says only that the opener
// was started; how it ended comes through the teller.
bool openFileInDesktop(const std::string& file) {
    if (!locationMayBeOpened(file, "the default application")) return false;
    std::string errorText;
    const std::optional<std::string> path = pathForProgram(file, errorText);
    if (!path || !platform::openFileReporting(utf8ToWide(*path), openerFailureTeller(file, false), errorText))
        return reportFailure("the default application", errorText);
    return true;
}

namespace {

std::string joinedNames(const std::vector<OpenWithCommand>& programs) {
    std::string names;
    for (const OpenWithCommand& program : programs) names += (names.empty() ? "" : ", ") + program.name;
    return names;
}

// An opener's failure, handed from the thread that saw it end to the window's.
struct OpenerReport {
    std::string location;
    bool folder = false;
    platform::OpenerResult result;
};

// Owns the report that openerFailureTeller allocated, and frees it on every way out. A folder gets
// an empty program list and so only an alert, never an offer.
void tellOpenerFailure(void* data) {
    const std::unique_ptr<OpenerReport> report(static_cast<OpenerReport*>(data));
    // The programs as they are now: the result may come after the menu is gone.
    const std::vector<OpenWithCommand> programs = report->folder ? std::vector<OpenWithCommand>{} : openWithCommands();
    const std::string text = openerFailureText(report->location, report->folder, report->result, programs);
    // The console gets the first paragraph alone; without a blank line in the text, find gives
    // npos and substr keeps all of it.
    console::err(text.substr(0, text.find("\n\n")));
    if (!report->result.noApplication || programs.empty()) {
        prompts().alert(text);
        return;
    }
    std::vector<std::string> names;
    for (const OpenWithCommand& program : programs) names.push_back(program.name);
    const int chosen = prompts().choose("Open File", text, names);
    // An index outside the list starts nothing. It points into the local copy, so it still fits if
    // the configured programs change while the dialog is open.
    if (chosen >= 0 && chosen < static_cast<int>(programs.size())) openWith(programs[chosen], report->location);
}

}  // namespace

// Location and folder are captured by value, since the result may come long after the caller has
// returned.
platform::OpenerDone openerFailureTeller(const std::string& location, bool folder) {
    enableToolkitThreads();
    return [location, folder](const platform::OpenerResult& result) {
        if (result.opened) return;
        auto* report = new OpenerReport{location, folder, result};
        // A result other than 0 means the callback was not queued and will not run, so the report
        // is freed here; otherwise tellOpenerFailure owns it.
        if (Fl::awake(tellOpenerFailure, report) != 0) delete report;
    };
}

// Whatever concerns "Open With" follows a blank line, where tellOpenerFailure cuts the text for
// the console. The closing question appears just when there is no application but there are
// programs, the case in which that function offers a choice.
std::string openerFailureText(const std::string& location, bool folder, const platform::OpenerResult& result,
                              const std::vector<OpenWithCommand>& programs) {
    if (folder)
        return result.noApplication ? "The desktop has no file manager set up to open the folder " + location + "."
                                    : "The desktop could not open the folder " + location + ": " + result.reason + ".";
    if (!result.noApplication)
        return "The desktop could not open " + location + ": " + result.reason + "." +
               (programs.empty() ? ""
                                 : "\n\nThe programs of \"Open With\" may open it: " + joinedNames(programs) + ".");
    return "The desktop has no program set up to open " + location + "." +
           (programs.empty() ? "\n\nSet one up in the desktop's settings, or name one under [OpenWith] in config.ini."
                             : "\n\nOpen it with a program of \"Open With\"?");
}
