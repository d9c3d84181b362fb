// Answers to what the session asks, given by a test: each prompt calls its
// handler when one is set, else gives the empty answer (alerts are recorded).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scan/ImportWatcher.h"
#include "session/Prompts.h"

class TestPrompts : public Prompts {
public:
    std::vector<std::string> alerts;  // recorded when onAlert is empty
    std::function<void(const std::string& text)> onAlert;
    std::function<int(const std::string& text, const std::string& button0, const std::string& button1,
                      const std::string& button2)>
        onQuestion;
    std::function<int(const std::string& title, const std::string& text, const std::vector<std::string>& options)>
        onChoose;
    std::function<std::optional<std::string>(const FileRequest& request)> onChooseFile;
    std::function<std::optional<std::string>(const std::string& title)> onChooseFolder;
    std::function<std::optional<std::string>(const std::string& question, const std::string& offered)> onText;
    std::function<bool(std::string& conninfo, std::string& password)> onPassword;
    std::function<std::unique_ptr<ImportWatcher>()> onWatchImport;

    void alert(const std::string& text) override {
        if (onAlert)
            onAlert(text);
        else
            alerts.push_back(text);
    }
    int question(const std::string& text, const std::string& button0, const std::string& button1,
                 const std::string& button2 = {}) override {
        return onQuestion ? onQuestion(text, button0, button1, button2) : 0;
    }
    int choose(const std::string& title, const std::string& text, const std::vector<std::string>& options) override {
        return onChoose ? onChoose(title, text, options) : -1;
    }
    std::optional<std::string> chooseFile(const FileRequest& request) override {
        return onChooseFile ? onChooseFile(request) : std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string& title) override {
        return onChooseFolder ? onChooseFolder(title) : std::nullopt;
    }
    std::optional<std::string> text(const std::string& question, const std::string& offered) override {
        return onText ? onText(question, offered) : std::nullopt;
    }
    bool password(std::string& conninfo, std::string& password) override {
        return onPassword ? onPassword(conninfo, password) : false;
    }
    std::unique_ptr<ImportWatcher> watchImport() override { return onWatchImport ? onWatchImport() : nullptr; }
};

// Puts a test's prompts in front of the standard ones while it lives.
class PromptsReplaced {
public:
    explicit PromptsReplaced(Prompts& answers) { replacePrompts(&answers); }
    ~PromptsReplaced() { replacePrompts(nullptr); }
    PromptsReplaced(const PromptsReplaced&) = delete;
    PromptsReplaced& operator=(const PromptsReplaced&) = delete;
};
