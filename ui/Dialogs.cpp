#include "ui/Dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <algorithm>

void alertInWindow(const char* message) {
    fl_alert("%s", wrapForAlert(message).c_str());
}

namespace {

// UTF-8 continuation bytes belong to the character before them.
bool startsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += startsCharacter(c) ? 1 : 0;
    return count;
}

// The byte where the word's first `columns` characters end, moved back to just
// after its last '/' among them when there is one.
std::size_t cutOf(const std::string& word, std::size_t columns) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < word.size(); ++at) {
        if (startsCharacter(word[at]) && seen++ == columns) break;
    }
    const std::size_t slash = word.rfind('/', at - 1);
    return slash != std::string::npos && slash > 0 && slash + 1 < at ? slash + 1 : at;
}

}  // namespace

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
            while (characters(word) > columns) {
                if (!line.empty()) wrapped += line + "\n";
                const std::size_t cut = cutOf(word, columns);
                wrapped += word.substr(0, cut) + "\n";
                word.erase(0, cut);
                line.clear();
            }
            if (!line.empty() && characters(line) + 1 + characters(word) > columns) {
                wrapped += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        wrapped += line;
        if (end >= text.size()) break;
        wrapped += "\n";
        start = end + 1;
    }
    return wrapped;
}

void enableToolkitThreads() {
    static const bool enabled = (Fl::lock(), true);
    (void)enabled;
}

void closeDialogCallback(Fl_Widget*, void* window) {
    auto* dialog = static_cast<Fl_Window*>(window);
    dialog->hide();
    // Nothing refers to a closed dialog again; FLTK deletes it once the
    // running callback has returned.
    Fl::delete_widget(dialog);
}
