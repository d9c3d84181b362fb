// The console side of one catalogue write, for any store: its lines on both
// streams are held until the outcome is known (a success claim is dropped
// when the write fails) and then written in the order they were made, so a
// terminal that shows both streams shows them in that order; the first
// failure is kept to be put into words.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Console.h"

// The line a landed removal of missing files prints, the same for every store.
std::string removedFilesLine(std::size_t count);
// "Moved: OLD -> NEW", for one moved file.
std::string movedFileLine(const std::u16string& oldLocation, const std::u16string& newLocation);

class WriteReport {
public:
    enum class Line { Note, Landed };  // Landed: a claim that the write was stored

    // Starts a write: forgets the last failure and holds the output lines.
    void start();
    // A line for the standard output: held during a write, written at once otherwise.
    void out(const std::string& line, Line kind = Line::Note);
    void wideOut(const std::u16string& line);
    // A line for the standard error stream, held with the others.
    void err(const std::string& line);

    // The engine refused a statement of the write (the first refusal is kept,
    // with its code and text, for the words).
    void engineFailed(int code, std::string text);
    // A failure of the input rather than the engine: the words are the reason.
    void fail(const std::string& words);
    bool failed() const { return writeFailed; }
    int failureCode() const { return code; }

    // Ends the write: writes the held lines (no success claim after a
    // failure) and, on failure, the words on the error stream; wordsFor turns
    // the kept engine failure into words when fail() gave none. 0 when the
    // write landed, else 1.
    int finish(const std::function<std::string(int code, const std::string& text)>& wordsFor);
    // Why the last write failed, in words for the user; empty when it landed.
    const std::string& failure() const { return words; }

private:
    struct HeldLine {
        std::string narrow;   // UTF-8, for the narrow stream
        std::u16string wide;  // for the wide stream, when isWide
        bool isWide;
        Line kind;
        console::Stream stream = console::Stream::Out;
    };
    bool holding = false;
    std::vector<HeldLine> held;
    bool writeFailed = false;
    int code = 0;            // the engine's result code of the kept failure
    std::string engineText;  // and its text
    std::string words;
};
