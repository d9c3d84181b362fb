// What the command line answers when the session asks: it has no one to ask.
// Alerts go to the error stream; questions are closed and choices cancelled
// (a command names its files in its arguments); a server's password comes
// from libpq's password file or PGPASSWORD, never from a prompt.
#pragma once

#include <string>

#include "core/Console.h"
#include "session/Prompts.h"

class TerminalPrompts : public UnansweredPrompts {
public:
    TerminalPrompts();
    void alert(const std::string& text) override;
    // The progress line (drawn only on a terminal), which Ctrl-C stops.
    std::unique_ptr<ImportWatcher> watchImport() override;

private:
    // The window shows in an alert what the catalogue also wrote to the
    // error stream; a terminal shows the same words once.
    std::string lastError;
    console::Listening errors;
};
