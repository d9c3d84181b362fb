/*
 * Keeps the user informed during an import from within the import's own calls: keepGoing is called
 * between steps, and from time to time it goes through show(), which refreshes the labels and lets
 * FLTK handle waiting events. The Cancel button and the window's close box both lead to cancel(),
 * which only sets a flag. Such a click is dispatched inside Fl::check, and keepGoing passes the
 * flag on as its return value.
 */
#include "ui/ImportProgressWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <string>

namespace {

void cancelCallback(Fl_Widget*, void* progress) {
    static_cast<ImportProgressWindow*>(progress)->cancel();
}

// The box joins whichever group is current, so this must run before the window's end(); the window
// then owns it.
Fl_Box* textLine(int y) {
    auto* box = new Fl_Box(10, y, 300, 22);
    box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    return box;
}

}  // namespace

ImportProgressWindow::ImportProgressWindow(Fl_Window* owner, std::function<Clock::time_point()> now)
    : now_(std::move(now)), owner_(owner) {
    start_ = now_();
    lastRound_ = start_;
    Fl_Group* const previousGroup = Fl_Group::current();
    // A new widget becomes a child of the group that is open, so none may be open while this
    // top-level window is made.
    Fl_Group::current(nullptr);
    window_ = std::make_unique<Fl_Double_Window>(320, 125, "Importing");
    phaseBox_ = textLine(8);
    countsBox_ = textLine(32);
    elapsedBox_ = textLine(56);
    cancelButton_ = new Fl_Button(220, 88, 90, 28, "Cancel");
    cancelButton_->callback(cancelCallback, this);
    window_->end();
    Fl_Group::current(previousGroup);
    // Closing the window asks what "Cancel" asks.
    window_->callback([](Fl_Widget*, void* progress) { static_cast<ImportProgressWindow*>(progress)->cancel(); }, this);
    window_->set_modal();
    if (owner_ != nullptr) {
        window_->position(owner_->x() + (owner_->w() - window_->w()) / 2,
                          owner_->y() + (owner_->h() - window_->h()) / 2);
        owner_->cursor(FL_CURSOR_WAIT);
    }
    show(Phase::Walking, 0, 0, start_);
}

ImportProgressWindow::~ImportProgressWindow() {
    // The main window's redraw after the window goes is left to the event
    // loop, which runs as soon as the command returns.
    window_->hide();
    if (owner_ != nullptr) owner_->cursor(FL_CURSOR_DEFAULT);
}

bool ImportProgressWindow::keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) {
    const Clock::time_point now = now_();
    // A new phase is shown at once: it is news the user waits for.
    if (now - lastRound_ >= kEventInterval || phase != shownPhase_) show(phase, filesSeen, modelsFound, now);
    // Read after show(), so a click handled in this very round already counts.
    return !cancelled_;
}

void ImportProgressWindow::show(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound, Clock::time_point now) {
    // Stamped before events are handled, so time spent in Fl::check counts towards the next
    // interval.
    lastRound_ = now;
    shownPhase_ = phase;
    ++updates_;
    phaseBox_->copy_label(phase == Phase::Walking   ? "Walking the folders..."
                          : phase == Phase::Waiting ? "Waiting for another import to finish…"
                                                    : "Storing in the catalogue...");
    countsBox_->copy_label(
        (std::to_string(filesSeen) + " files seen, " + std::to_string(modelsFound) + " models found").c_str());
    // 12,340 ms becomes 12.34 here and is shown as "12.3 s elapsed".
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count() / 1000.0;
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s elapsed", seconds);
    elapsedBox_->copy_label(elapsed);
    if (!window_->shown()) {
        window_->show();
        window_->cursor(FL_CURSOR_WAIT);
    }
    Fl::check();
}

// Points into the box's own copy of the label, which the next show() replaces.
const char* ImportProgressWindow::phaseText() const {
    return phaseBox_->label();
}

const char* ImportProgressWindow::countsText() const {
    return countsBox_->label();
}

const char* ImportProgressWindow::elapsedText() const {
    return elapsedBox_->label();
}
