// What the program asks of its user, whichever front end it has: the window
// answers with its dialogs, the command line from its arguments and
// environment, a test with its own answers. The session and the commands ask
// only through prompts(), so replacing it is the one seam a test needs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ImportWatcher;

// A file chooser's request: its title, its filter ("Label\t*.ext") and
// whether the file may be a new one (a save chooser).
struct FileRequest {
    std::string title;
    std::string filter;
    bool mayCreate = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Tells the user something went wrong (or must be done first).
    virtual void alert(const std::string& text) = 0;

    // Asks a question with two buttons, or three when button2 is not empty;
    // the number of the button pressed, 0 too when the question was closed.
    virtual int question(const std::string& text, const std::string& button0, const std::string& button1,
                         const std::string& button2 = {}) = 0;

    // Shows the text with one button for each option and one to close it: the
    // index of the option chosen, or -1 when it was closed. For choices of more
    // than question's three buttons (the programs that may open a file).
    virtual int choose(const std::string& title, const std::string& text, const std::vector<std::string>& options) = 0;

    // A file (UTF-8 path), or nothing when the choice was cancelled or failed.
    virtual std::optional<std::string> chooseFile(const FileRequest& request) = 0;

    // A folder (UTF-8 path), or nothing when the choice was cancelled or failed.
    virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;

    // A line of text typed in answer (offered: the text already in the
    // field), or nothing when the user cancelled.
    virtual std::optional<std::string> text(const std::string& question, const std::string& offered) = 0;

    // Asks for a catalogue server's connection text (offered: conninfo as it
    // stands) and its password (empty: none typed, libpq's password file or
    // PGPASSWORD then answer); false when the user cancelled.
    virtual bool password(std::string& conninfo, std::string& password) = 0;

    // What shows an import's progress and lets the user stop it while it
    // runs (the window's progress window, a terminal's line); null: nothing.
    virtual std::unique_ptr<ImportWatcher> watchImport() = 0;
};

// Answers nothing: what runs until a front end installs its own (a test
// program, a benchmark). Alerts are dropped (a front end that has a user
// installs prompts that show them), questions closed, choices cancelled,
// imports not watched.
class UnansweredPrompts : public Prompts {
public:
    void alert(const std::string& text) override;
    int question(const std::string& text, const std::string& button0, const std::string& button1,
                 const std::string& button2 = {}) override;
    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> chooseFile(const FileRequest& request) override;
    std::optional<std::string> chooseFolder(const std::string& title) override;
    std::optional<std::string> text(const std::string& question, const std::string& offered) override;
    bool password(std::string& conninfo, std::string& password) override;
    std::unique_ptr<ImportWatcher> watchImport() override;
};

// The prompts in use: the replacement if one is set, else the standard ones.
Prompts& prompts();

// The front end's own prompts (the window's dialogs), set once at start-up;
// null gives UnansweredPrompts back.
void setStandardPrompts(Prompts* standard);

// Puts replacement in front of the standard prompts (a test's answers); null
// takes it away again. The caller keeps it alive while it is set.
void replacePrompts(Prompts* replacement);
