/*
 * Remembers the latest error line heard from the console, so alert can skip a text that was just
 * written there.
 */
#include "cli/TerminalPrompts.h"

#include "cli/ProgressLine.h"
#include "platform/Platform.h"

TerminalPrompts::TerminalPrompts()
    : errors([this](console::Stream stream, const std::string& text) {
          if (stream == console::Stream::Err) lastError = text;
      }) {}

void TerminalPrompts::alert(const std::string& text) {
    // err reaches the listener too, so the same alert twice running prints once.
    if (text != lastError) console::err(text);
}

std::unique_ptr<ImportWatcher> TerminalPrompts::watchImport() {
    return std::make_unique<ProgressLine>(platform::errorStreamIsTerminal());
}
