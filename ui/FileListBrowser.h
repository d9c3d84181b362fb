// The "Files" list: a multi-selection browser that draws its lines straight
// from a vector of FileEntry, so a refill of 100,000 lines costs no copy and
// no allocation per line. It answers clicks, drags, Shift keys and space as a
// multi browser of the toolkit does (the toolkit's base class handles them;
// this class supplies the lines), steps to a line and shows it on the plain
// moving keys and Enter (see isStepKey), and keeps that browser's interface for
// the calls the program makes: value, select, selected, text, size, clear.
#pragma once

#include <FL/Fl_Browser_.H>

#include <cstddef>
#include <functional>
#include <vector>

#include "core/FileEntry.h"

class Fl_Image;

// What draws a square picture before each name when the list shows thumbnails.
class LineIcons {
public:
    virtual ~LineIcons() = default;
    virtual int iconPixels() const = 0;  // the side of the square each line gives its picture
    // The entry's picture, at most iconPixels square, or null for the placeholder.
    virtual Fl_Image* icon(const FileEntry& entry) = 0;
    // After every drawing of the list, the entries of the lines it shows, top first.
    virtual void shown(const std::vector<const FileEntry*>& entries) = 0;
};

class FileListBrowser : public Fl_Browser_ {
public:
    FileListBrowser(int x, int y, int w, int h, const char* label = nullptr);

    // Shows one line per entry, the entry's fileName. The vector must outlive
    // the listing (until the next list or clear) and keep its size; its names
    // are read whenever lines are drawn.
    void list(const std::vector<FileEntry>& entries);
    void clear();

    int size() const { return static_cast<int>(lineCount_); }
    int value() const;  // the current line, 0 when there is none
    int select(int line, int value = 1);
    int selected(int line) const;
    const char* text(int line) const;  // null outside 1..size()
    // Up, Down, Home, End, Page Up, Page Down and Enter without Shift or Ctrl:
    // keys that move to one line and show it, as a click on it does.
    static bool isStepKey(int key, int state);
    // Makes the line `step` lines on from the current one (clamped to the
    // list) current and the only one highlighted, scrolls it into view and
    // runs the callback; nothing happens on an empty list.
    void step(int step);
    // Makes the line (clamped to the list) current and the only one
    // highlighted and scrolls it into view, without the callback.
    void showLine(int line);
    int handle(int event) override;
    using Fl_Browser_::deselect;
    using Fl_Browser_::select;
    // Names are always shown as they are: no character starts a format.
    char format_char() const { return 0; }

    // Pictures before the names from `icons` (which must outlive the list's use
    // of it), or, with null, names alone as before; lines grow to fit them.
    void icons(LineIcons* icons);
    LineIcons* icons() const { return icons_; }
    // Redraws only the shown lines whose entry is `concerned`.
    void redrawShownLines(const std::function<bool(const FileEntry&)>& concerned);

protected:
    void draw() override;
    void* item_first() const override;
    void* item_next(void* item) const override;
    void* item_prev(void* item) const override;
    void* item_last() const override;
    int item_height(void* item) const override;
    int item_width(void* item) const override;
    void item_draw(void* item, int x, int y, int w, int h) const override;
    const char* item_text(void* item) const override;
    void* item_at(int line) const override;
    int full_height() const override;
    int incr_height() const override;
    void item_select(void* item, int value) override;
    int item_selected(void* item) const override;

private:
    // Items are line numbers in disguise: line n is the pointer value n, so
    // no line needs a node of its own and null stays "no item".
    static void* itemOf(std::size_t line) { return reinterpret_cast<void*>(line); }
    static std::size_t lineOf(void* item) { return reinterpret_cast<std::size_t>(item); }
    int lineHeight() const;
    const FileEntry* entryOf(void* item) const;
    std::vector<const FileEntry*> shownEntries() const;
    void drawIcon(const FileEntry* entry, int x, int y, int h) const;
    int visibleLines() const;  // whole lines the list shows at once, at least 1
    void moveTo(int line);

    const std::vector<FileEntry>* entries_ = nullptr;
    std::size_t lineCount_ = 0;
    std::vector<char> selected_;  // by line - 1
    LineIcons* icons_ = nullptr;
};
