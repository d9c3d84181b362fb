// The small modal window an import shows while it runs: the phase, files
// seen and models found so far, the elapsed time and a "Cancel" button. While
// it is up the main window takes no input and both show the busy cursor; the
// window system is answered between the import's steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "scan/ImportWatcher.h"

class Fl_Box;
class Fl_Button;
class Fl_Double_Window;
class Fl_Window;

class ImportProgressWindow : public ImportWatcher {
public:
    using Clock = std::chrono::steady_clock;
    // Longest time between two rounds of event handling; the window is
    // brought up to date at each round.
    static constexpr Clock::duration kEventInterval = std::chrono::milliseconds(40);

    // Shows the window over owner (which may be null) at once.
    explicit ImportProgressWindow(Fl_Window* owner, std::function<Clock::time_point()> now = Clock::now);
    ~ImportProgressWindow() override;
    ImportProgressWindow(const ImportProgressWindow&) = delete;
    ImportProgressWindow& operator=(const ImportProgressWindow&) = delete;

    bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) override;

    // What "Cancel" does.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // Rounds of event handling so far.
    int updates() const { return updates_; }
    Fl_Double_Window* window() const { return window_.get(); }
    Fl_Button* cancelButton() const { return cancelButton_; }
    // The texts shown: phase, counts, elapsed time.
    const char* phaseText() const;
    const char* countsText() const;
    const char* elapsedText() const;

private:
    void show(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound, Clock::time_point now);

    std::function<Clock::time_point()> now_;
    Clock::time_point start_;
    Clock::time_point lastRound_;
    Fl_Window* owner_;
    std::unique_ptr<Fl_Double_Window> window_;
    Fl_Box* phaseBox_ = nullptr;
    Fl_Box* countsBox_ = nullptr;
    Fl_Box* elapsedBox_ = nullptr;
    Fl_Button* cancelButton_ = nullptr;
    Phase shownPhase_ = Phase::Walking;
    bool cancelled_ = false;
    int updates_ = 0;
};
