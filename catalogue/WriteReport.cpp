/*
 * Between start() and finish(), holding makes out(), wideOut() and err() append to one queue
 * instead of printing. engineFailed() and fail() share the writeFailed latch, so whichever comes
 * first decides whether finish() has a code and text to translate or ready words.
 */
#include "catalogue/WriteReport.h"

#include "core/Console.h"
#include "core/TextConversion.h"

void WriteReport::start() {
    words.clear();
    writeFailed = false;
    code = 0;
    engineText.clear();
    held.clear();
    holding = true;
}

void WriteReport::out(const std::string& line, Line kind) {
    if (!holding) {
        console::out(line);
        return;
    }
    held.push_back(HeldLine{line, {}, false, kind});
}

void WriteReport::wideOut(const std::u16string& line) {
    if (!holding) {
        console::wideLine(console::Stream::Out, line);
        return;
    }
    held.push_back(HeldLine{{}, line, true, Line::Note});
}

void WriteReport::err(const std::string& line) {
    if (!holding) {
        console::err(line);
        return;
    }
    held.push_back(HeldLine{line, {}, false, Line::Note, console::Stream::Err});
}

void WriteReport::engineFailed(int engineCode, std::string text) {
    // Later failures are ignored, so the words explain the first one and not its consequences.
    if (writeFailed) return;
    writeFailed = true;
    code = engineCode;
    engineText = std::move(text);
}

void WriteReport::fail(const std::string& reason) {
    if (writeFailed) return;
    writeFailed = true;
    words = reason;
}

int WriteReport::finish(const std::function<std::string(int, const std::string&)>& wordsFor) {
    holding = false;
    for (const auto& line : held) {
        // Notes and error lines are still printed after a failure; only Landed lines are skipped.
        if (writeFailed && line.kind == Line::Landed) continue;
        if (line.isWide) {
            console::wideLine(line.stream, line.wide);
        } else {
            console::line(line.stream, line.narrow);
        }
    }
    held.clear();
    if (!writeFailed) return 0;
    // After engineFailed() words is still empty from start(), so wordsFor supplies it; a reason
    // given to fail() stands. The result stays readable through failure() until the next start().
    if (words.empty()) words = wordsFor(code, engineText);
    console::err(words);
    return 1;
}

std::string removedFilesLine(std::size_t count) {
    return "Removed " + std::to_string(count) + (count == 1 ? " missing file" : " missing files") +
           " from the catalogue.";
}

std::string movedFileLine(const std::u16string& oldLocation, const std::u16string& newLocation) {
    return "Moved: " + wideToUtf8(oldLocation) + " -> " + wideToUtf8(newLocation);
}
