// The window's answers to what the session asks: FLTK's alert and choice
// boxes, the native file and folder choosers, the server connection dialog,
// the import's progress window.
#pragma once

#include "session/Prompts.h"

class WindowPrompts : public Prompts {
public:
    void alert(const std::string& text) override;
    int question(const std::string& text, const std::string& button0, const std::string& button1,
                 const std::string& button2 = {}) override;
    // A window with a button for each option.
    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& options) override;
    std::optional<std::string> chooseFile(const FileRequest& request) override;
    std::optional<std::string> chooseFolder(const std::string& title) override;
    std::optional<std::string> text(const std::string& question, const std::string& offered) override;
    bool password(std::string& conninfo, std::string& password) override;
    // The progress window over the main window.
    std::unique_ptr<ImportWatcher> watchImport() override;
};
