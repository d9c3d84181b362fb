// Watches an import from a terminal: a line redrawn in place on the error
// stream (only when it is a terminal), and Ctrl-C (caught by the command,
// platform::catchInterrupt) stopping the import.
#pragma once

#include <chrono>

#include "scan/ImportWatcher.h"

class ProgressLine : public ImportWatcher {
public:
    // Draws only when drawing is set.
    explicit ProgressLine(bool drawing);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) override;
    // A scheduled job has no one to press Ctrl-C: another import's write is
    // waited for up to the limit of a front end without a window.
    int waitLimitMs() const override;

private:
    bool drawing;
    bool drawn = false;
    std::chrono::steady_clock::time_point lastDrawn{};
};
