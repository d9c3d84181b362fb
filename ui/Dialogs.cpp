/*
 * Shows short messages and choices in windows and wraps text to a width counted in characters.
 * Alerts pass through wrapForAlert, which splits text into lines and words and has cutOf break up
 * a word too long for a line. chooseInWindow runs its own event loop and returns when its window
 * is hidden, whereas closeDialogCallback serves dialogs that live on the heap and outlast the
 * function that opened them.
 */
#include "ui/Dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>

void alertInWindow(const char* message) {
    // The text goes in as an argument, not as the format, so a '%' in a path is shown as it is.
    fl_alert("%s", wrapForAlert(message).c_str());
}

namespace {

// UTF-8 continuation bytes belong to the character before them.
bool startsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Counts characters rather than bytes: "é", two bytes in UTF-8, counts as one.
std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += startsCharacter(c) ? 1 : 0;
    return count;
}

// The byte where the word's first `columns` characters end, moved back to just
// after its last '/' among them when there is one.
std::size_t cutOf(const std::string& word, std::size_t columns) {
    // With 10 columns, "/home/user/models" reaches byte 10, finds the '/' at 5 and is cut at 6,
    // giving "/home/". A '/' at byte 0 is passed over, as it would leave a line holding nothing
    // else.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < word.size(); ++at) {
        if (startsCharacter(word[at]) && seen++ == columns) break;
    }
    const std::size_t slash = word.rfind('/', at - 1);
    return slash != std::string::npos && slash > 0 && slash + 1 < at ? slash + 1 : at;
}

}  // namespace

int chooseInWindow(const std::string& title, const std::string& text, const std::vector<std::string>& options) {
    constexpr int width = 460, margin = 12, buttonHeight = 28;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    // fl_measure wraps at the width passed in and writes the measured size back into both
    // variables.
    int textWidth = width - 2 * margin, textHeight = 0;
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    const int buttonsTop = margin + textHeight + margin;
    // One row more than the options, for "Close". With two options and a text 40 pixels high the
    // buttons start at 64 and the window is 64 + 3 * 34 + 12 = 178 high.
    const int height = buttonsTop + static_cast<int>(options.size() + 1) * (buttonHeight + 6) + margin;
    Fl_Window window(width, height);
    window.copy_label(title.c_str());
    Fl_Box message(margin, margin, width - 2 * margin, textHeight);
    message.copy_label(text.c_str());
    message.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    int chosen = -1;
    // Declared after the window, so the buttons are destroyed first and take themselves out of it;
    // the window's destructor would otherwise delete them too.
    std::vector<std::unique_ptr<Fl_Button>> buttons;
    // Sized in full beforehand, because the buttons keep the addresses of its elements.
    std::vector<std::pair<int*, int>> picks(options.size() + 1);
    const auto pick = [](Fl_Widget* button, void* data) {
        auto* choice = static_cast<std::pair<int*, int>*>(data);
        *choice->first = choice->second;
        button->window()->hide();
    };
    for (std::size_t i = 0; i <= options.size(); ++i) {
        const int top = buttonsTop + static_cast<int>(i) * (buttonHeight + 6);
        buttons.push_back(std::make_unique<Fl_Button>(margin, top, width - 2 * margin, buttonHeight));
        // '&' would be taken for a shortcut, '@' for a symbol.
        std::string label;
        for (const char c : i < options.size() ? options[i] : std::string("Close"))
            label += c == '&' ? std::string("&&") : c == '@' ? std::string("@@") : std::string(1, c);
        buttons.back()->copy_label(label.c_str());
        picks[i] = {&chosen, i < options.size() ? static_cast<int>(i) : -1};
        buttons.back()->callback(pick, &picks[i]);
    }
    window.end();
    window.set_modal();
    window.show();
    while (window.shown()) Fl::wait();
    // Still -1 when the window was closed without a button.
    return chosen;
}

std::string wrapForAlert(const std::string& text, std::size_t columns) {
    std::string wrapped;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        std::size_t at = start;
        while (at < end) {
            const std::size_t space = std::min(text.find(' ', at), end);
            std::string word = text.substr(at, space - at);
            at = space + 1;
            // A word over the limit first ends the line in progress, then fills lines of its own;
            // what remains of it starts the next line.
            while (characters(word) > columns) {
                if (!line.empty()) wrapped += line + "\n";
                const std::size_t cut = cutOf(word, columns);
                wrapped += word.substr(0, cut) + "\n";
                word.erase(0, cut);
                line.clear();
            }
            // The 1 is the blank that would join the word to the line.
            if (!line.empty() && characters(line) + 1 + characters(word) > columns) {
                wrapped += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        wrapped += line;
        if (end >= text.size()) break;
        // Runs for the text's own line breaks, so empty lines and a final break are kept.
        wrapped += "\n";
        start = end + 1;
    }
    return wrapped;
}

void enableToolkitThreads() {
    // A static's initializer runs once, so later calls do not take the lock again.
    static const bool enabled = (Fl::lock(), true);
    (void)enabled;
}

// The window must have been made with new, since it is deleted here.
void closeDialogCallback(Fl_Widget*, void* window) {
    auto* dialog = static_cast<Fl_Window*>(window);
    dialog->hide();
    // Nothing refers to a closed dialog again; FLTK deletes it once the
    // running callback has returned.
    Fl::delete_widget(dialog);
}
