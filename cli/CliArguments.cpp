/*
 * Turns the argument list into one request in two passes. The first takes the options common to
 * all commands, finds the command and sets its remaining arguments aside in order; the second
 * reads those by the command's own rules. Splitting the work lets common options stand before or
 * after the command, and lets a help request succeed before operands and catalogue are checked.
 * Either pass stops at its first error and returns the reason instead of a request. The help table
 * doubles as the parser's list of commands.
 */
#include "cli/CliArguments.h"

#include <algorithm>

namespace {

const char* const kProgramHelp =
    "Usage: dravenmoss-cli [--config FILE] (--catalogue FILE | --server CONNINFO) [--json] COMMAND [ARGUMENTS]\n"
    "\n"
    "The catalogue of the desktop program, from a terminal or a script.\n"
    "\n"
    "Commands:\n"
    "  import DIR...                             catalogue the model files below the folders\n"
    "  files [--tag TAG]... [--any|--all] [--filter TEXT]\n"
    "                                            list catalogued files\n"
    "  tags [--file PATH]                        list tag names (of one file)\n"
    "  tag add TAG... -- PATH...                 link tags to catalogued files\n"
    "  tag remove TAG... -- PATH...              take tags off catalogued files\n"
    "  tag rename OLD NEW [--merge]              rename a tag (into an existing one with --merge)\n"
    "  tag delete TAG                            delete a tag from every file\n"
    "  check [--remove]                          list catalogued files gone from the disk\n"
    "  thumbnails                                make the thumbnails the desktop's cache lacks\n"
    "\n"
    "Options:\n"
    "  --catalogue FILE   the catalogue file (import makes it when it is missing)\n"
    "  --server CONNINFO  a catalogue server (a libpq URI or key=value text); the password\n"
    "                     comes from libpq's password file or PGPASSWORD, never an argument\n"
    "  --config FILE      the settings (default: config.ini in the working folder, if there)\n"
    "  --json             one JSON document on the standard output instead of lines\n"
    "  --help             this help; COMMAND --help: the command's\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status: 0 done, 1 failed (said on the error stream), 2 wrong usage.\n";

// The name is spelled as CliRequest::command holds it, with one blank inside the two-word
// commands, because cliHelp() compares the two directly.
struct CommandHelp {
    const char* name;
    const char* text;
};

// parseCliArguments() also searches these names to recognise a command, so an entry added here is
// accepted on the command line and then needs its own handling in the second pass and where
// commands are carried out.
const CommandHelp kCommandHelp[] = {
    {"import",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) import DIR...\n"
     "\n"
     "Walks each folder and catalogues its model files (the extensions of config.ini's\n"
     "[Library] section), each tagged with its folders' names, as the window's import does.\n"
     "A progress line is shown on a terminal. Ctrl-C stops the folder being imported;\n"
     "nothing of it is stored (folders imported before it stay).\n"
     "Prints each folder with the number of files looked at.\n"},
    {"files",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) files [--tag TAG]... [--any|--all] "
     "[--filter TEXT]\n"
     "\n"
     "Prints the location of every catalogued file, one a line. --tag narrows to the files\n"
     "carrying any of the tags (--any, the default) or all of them (--all); --filter to\n"
     "the names holding TEXT (ASCII letters in any case).\n"},
    {"tags",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) tags [--file PATH]\n"
     "\n"
     "Prints every tag name, one a line, or the tags of the file at PATH.\n"},
    {"tag add",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) tag add TAG... -- PATH...\n"
     "\n"
     "Links each TAG to each catalogued file at PATH, in one step (all or nothing), as\n"
     "Add Tags does; a comma in a TAG separates names as it does there.\n"},
    {"tag remove",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) tag remove TAG... -- PATH...\n"
     "\n"
     "Takes each TAG off each catalogued file at PATH, in one step (all or nothing), as\n"
     "Remove Tags does. The tags stay in the catalogue until they are deleted.\n"},
    {"tag rename",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) tag rename OLD NEW [--merge]\n"
     "\n"
     "Renames the tag OLD to NEW (blanks around it trimmed) on every file that carries it.\n"
     "A NEW that another tag has already is refused unless --merge is given: OLD is then\n"
     "merged into it, its files carrying NEW once each.\n"},
    {"tag delete",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) tag delete TAG\n"
     "\n"
     "Deletes the tag TAG and takes it off every file that carries it.\n"},
    {"check",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) check [--remove]\n"
     "\n"
     "Prints each catalogued file that is gone from the disk (or could not be checked)\n"
     "with what was found, location and finding separated by a tab. --remove takes the\n"
     "missing files out of the catalogue (their tags stay), except those below a folder\n"
     "that is missing or empty, as a drive or share that is not connected leaves it:\n"
     "those are kept and named on the error stream.\n"},
    {"thumbnails",
     "Usage: dravenmoss-cli (--catalogue FILE | --server CONNINFO) thumbnails\n"
     "\n"
     "Makes the desktop's thumbnail of every catalogued file whose picture the shared\n"
     "cache lacks, and prints how many were made, already there and failed.\n"},
};

// The options every command takes, wherever they stand before a "--".
bool takeCommonOption(const std::vector<std::string>& arguments, std::size_t& at, CliRequest& request,
                      std::string& error) {
    const std::string& argument = arguments[at];
    // Returns true even when it sets error: the option was recognised, and the caller's loop ends
    // on the error. On success it leaves at on the value, so the loop's own increment steps past
    // it: for "--config a.ini tags", at goes from 0 to 1 here and the next round reads "tags".
    const auto value = [&](std::optional<std::string>& into) {
        // Only a missing or empty value is refused. One that starts with a dash is taken as it
        // stands, so "--config --json" names a file called "--json".
        if (at + 1 >= arguments.size() || arguments[at + 1].empty()) {
            error = argument + " needs a value";
            return true;
        }
        if (into) {
            error = argument + " is given twice";
            return true;
        }
        into = arguments[++at];
        return true;
    };
    // The assignment is the return value: it sets the flag and reports the argument as taken.
    // Repeating a flag does no harm, unlike repeating an option with a value.
    if (argument == "--json") return request.json = true;
    if (argument == "--help") return request.help = true;
    if (argument == "--config") return value(request.config);
    if (argument == "--catalogue") return value(request.catalogue);
    if (argument == "--server") return value(request.server);
    return false;
}

bool isOption(const std::string& argument) {
    // A lone "-" and an empty string count as plain words. "--" counts as an option, so where it
    // is no separator the second pass refuses it as an unknown one.
    return argument.size() > 1 && argument[0] == '-';
}

}  // namespace

std::string cliHelp(const std::string& command) {
    for (const CommandHelp& help : kCommandHelp)
        if (command == help.name) return help.text;
    // Reached for an empty command and for a name the table lacks.
    return kProgramHelp;
}

ParsedArguments parseCliArguments(const std::vector<std::string>& arguments) {
    CliRequest request;
    std::string error;
    std::vector<std::string> words;  // the command's own arguments, in order
    bool afterSeparator = false;
    // Testing error here ends the loop at the first problem, so a later one cannot overwrite its
    // message.
    for (std::size_t at = 0; at < arguments.size() && error.empty(); ++at) {
        const std::string& argument = arguments[at];
        if (afterSeparator) {
            // Tested before anything else, so after the separator even "--json" or a second "--"
            // is a path. This is how files whose names start with a dash can be named.
            request.paths.push_back(argument);
        } else if (argument == "--" && (request.command == "tag add" || request.command == "tag remove")) {
            afterSeparator = true;
        } else if (takeCommonOption(arguments, at, request, error)) {
        } else if (argument == "--version" && request.command.empty()) {
            // Recognised only ahead of the command. Behind one it joins the command's words, where
            // the second pass refuses it unless it stands as an option's value.
            request.version = true;
        } else if (request.command.empty()) {
            if (isOption(argument)) {
                // A command's own options must follow the command: "--tag x files" ends here,
                // because before the command is known only the common options and --version have a
                // meaning.
                error = "unknown option " + argument;
            } else if (argument == "tag") {
                // The second word must follow directly, with no option between: "tag --json add"
                // is refused as the unknown command "tag --json".
                const std::string sub = at + 1 < arguments.size() ? arguments[at + 1] : "";
                if (sub != "add" && sub != "remove" && sub != "rename" && sub != "delete") {
                    error = at + 1 < arguments.size() ? "unknown command tag " + sub
                                                      : "tag needs add, remove, rename or delete";
                } else {
                    request.command = "tag " + sub;
                    // Steps onto the second word, which is already part of the command and would
                    // otherwise be read as its first tag.
                    ++at;
                }
            } else if (std::any_of(std::begin(kCommandHelp), std::end(kCommandHelp),
                                   [&](const CommandHelp& help) { return argument == help.name; })) {
                request.command = argument;
            } else {
                error = "unknown command " + argument;
            }
        } else {
            words.push_back(argument);
            // An option's value is the command's to read, so it is taken with it.
            const bool takesValue = (request.command == "files" && (argument == "--tag" || argument == "--filter")) ||
                                    (request.command == "tags" && argument == "--file");
            // Without this the next round could take the value for a common option: in "files
            // --filter --json" the text sought is "--json", and JSON output stays off. When no
            // value follows, the option goes in alone and the second pass reports it.
            if (takesValue && at + 1 < arguments.size()) words.push_back(arguments[++at]);
        }
    }
    if (!error.empty()) return {std::nullopt, error};
    // Returned before the command's words are checked, so "tag add --help" needs neither tags nor
    // a catalogue. Errors of the first pass still come first: "--help bogus" is an unknown
    // command.
    if (request.help || request.version) return {request, ""};
    if (request.command.empty()) return {std::nullopt, "no command given"};

    const auto fail = [](const std::string& reason) { return ParsedArguments{std::nullopt, reason}; };
    const std::string& command = request.command;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Moves i onto the value, so the loop does not read it again as a word of its own. False
        // means the option was the last word.
        const auto valueOf = [&](std::optional<std::string>& into) {
            if (i + 1 >= words.size()) return false;
            into = words[++i];
            return true;
        };
        if (command == "files" && word == "--tag") {
            std::optional<std::string> tag;
            if (!valueOf(tag) || tag->empty()) return fail("--tag needs a tag name");
            request.tags.push_back(*tag);
        } else if (command == "files" && (word == "--all" || word == "--any")) {
            // The last of --all and --any wins; without either, allTags keeps its default of
            // false.
            request.allTags = word == "--all";
        } else if (command == "files" && word == "--filter") {
            if (request.filter) return fail("--filter is given twice");
            // An empty text is accepted here, while --tag and --file refuse an empty value.
            if (!valueOf(request.filter)) return fail("--filter needs a text");
        } else if (command == "tags" && word == "--file") {
            if (request.file) return fail("--file is given twice");
            if (!valueOf(request.file) || request.file->empty()) return fail("--file needs a path");
        } else if (command == "check" && word == "--remove") {
            request.remove = true;
        } else if (command == "tag rename" && word == "--merge") {
            request.merge = true;
        } else if (isOption(word)) {
            // Stands after the options each command knows and before the operands, so a tag or
            // folder starting with a dash is refused rather than stored as an operand.
            return fail("unknown option " + word + " for " + command);
        } else if (command == "import" || command.rfind("tag ", 0) == 0) {
            // The prefix test includes the blank, so it matches "tag add" and its siblings but not
            // "tags", which takes no operands.
            if (word.empty()) return fail(command == "import" ? "an empty folder name" : "an empty tag name");
            request.operands.push_back(word);
        } else {
            return fail(command + " takes no argument " + word);
        }
    }
    if (command == "import" && request.operands.empty()) return fail("import needs a folder");
    if (command == "tag add" || command == "tag remove") {
        if (request.operands.empty()) return fail(command + " needs a tag");
        // Checks both halves: "tag add red" has no separator, and "tag add red --" has no path
        // after it.
        if (!afterSeparator || request.paths.empty()) return fail(command + " needs -- and the files' paths");
        for (const std::string& path : request.paths)
            if (path.empty()) return fail("an empty path");
    }
    // The code that carries out a rename reads operands[0] and operands[1] without checking the
    // size, so it depends on this count; a delete depends in the same way on the next one.
    if (command == "tag rename" && request.operands.size() != 2) return fail("tag rename needs OLD and NEW");
    if (command == "tag delete" && request.operands.size() != 1) return fail("tag delete needs one tag");
    // The two negations are equal when both options are given or neither is, so exactly one gets
    // past. Whoever carries out the request relies on that: with no server set, it dereferences
    // catalogue unchecked.
    if (!request.catalogue == !request.server)
        return fail(request.catalogue ? "--catalogue and --server name two catalogues; give one"
                                      : "no catalogue: give --catalogue FILE or --server CONNINFO");
    return {request, ""};
}
