// The command line of dravenmoss-cli: its options, its commands and their
// help, parsed into one request. Parsing only; CliRun carries it out.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CliRequest {
    std::optional<std::string> config;     // --config FILE
    std::optional<std::string> catalogue;  // --catalogue FILE
    std::optional<std::string> server;     // --server CONNINFO
    bool json = false;
    bool help = false;  // for the command, or for the program when command is empty
    bool version = false;
    std::string command;                // "import", "files", "tags", "tag add", "tag remove", …
    std::vector<std::string> operands;  // import's folders; the tags of tag add, remove, rename and delete
    std::vector<std::string> paths;     // tag add's and tag remove's files, after "--"
    std::vector<std::string> tags;      // files --tag
    bool allTags = false;               // files --all
    std::optional<std::string> filter;  // files --filter
    std::optional<std::string> file;    // tags --file
    bool remove = false;                // check --remove
    bool merge = false;                 // tag rename --merge
};

// A request, or the reason the arguments are no valid command line.
struct ParsedArguments {
    std::optional<CliRequest> request;
    std::string usageError;
};

// The arguments after the program's name.
ParsedArguments parseCliArguments(const std::vector<std::string>& arguments);

// The help for a command ("tag add", say), or for the program when command is empty.
std::string cliHelp(const std::string& command);
