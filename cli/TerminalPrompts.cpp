#include "cli/TerminalPrompts.h"

TerminalPrompts::TerminalPrompts()
    : errors([this](console::Stream stream, const std::string& text) {
          if (stream == console::Stream::Err) lastError = text;
      }) {}

void TerminalPrompts::alert(const std::string& text) {
    if (text != lastError) console::err(text);
}
