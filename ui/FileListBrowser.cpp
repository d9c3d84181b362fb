/*
 * Shows a vector of file entries as a multi-selection list without copying them, with an optional
 * picture before each name. The toolkit's base class handles scrolling and the mouse and asks for
 * lines through opaque items, which itemOf and lineOf turn from and into line numbers counted from
 * 1. Highlights are kept here, one per line, and the line count is the one taken when the list was
 * filled. Plain stepping keys are handled here and end in the widget's callback, as a click does.
 * Whoever changes the vector has to call list or clear afterwards.
 */
#include "ui/FileListBrowser.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>

FileListBrowser::FileListBrowser(int x, int y, int w, int h, const char* label) : Fl_Browser_(x, y, w, h, label) {
    type(FL_MULTI_BROWSER);
    // What the toolkit's own browsers answer to: released buttons over the list.
    when(FL_WHEN_RELEASE_ALWAYS);
}

// Keeps the address of the vector, which must therefore outlive its listing. new_list makes the
// toolkit forget its top and current line, which belonged to the old lines.
void FileListBrowser::list(const std::vector<FileEntry>& entries) {
    new_list();
    entries_ = &entries;
    lineCount_ = entries.size();
    selected_.assign(lineCount_, 0);
    redraw();
}

void FileListBrowser::clear() {
    new_list();
    entries_ = nullptr;
    lineCount_ = 0;
    selected_.clear();
    redraw();
}

// The toolkit's current line, which in a multi-selection list need not be highlighted; callers
// take 0 as none.
int FileListBrowser::value() const {
    return static_cast<int>(lineOf(selection()));
}

int FileListBrowser::select(int line, int value) {
    if (line < 1 || line > size()) return 0;
    return Fl_Browser_::select(itemOf(static_cast<std::size_t>(line)), value);
}

// Shared by handle and the list's callback, so both agree on what a step is. A key added here also
// needs a case in handle, or it acts as Enter.
bool FileListBrowser::isStepKey(int key, int state) {
    if ((state & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) != 0) return false;
    switch (key) {
        case FL_Up:
        case FL_Down:
        case FL_Home:
        case FL_End:
        case FL_Page_Up:
        case FL_Page_Down:
        case FL_Enter:
        case FL_KP_Enter:
            return true;
        default:
            return false;
    }
}

int FileListBrowser::visibleLines() const {
    int x = 0, y = 0, w = 0, h = 0;
    bbox(x, y, w, h);
    const int lines = h / lineHeight();
    // At least 1, so the page keys still move in a box lower than a line.
    return lines > 0 ? lines : 1;
}

// Clamps the line into the list and runs no callback; moveTo adds that.
void FileListBrowser::showLine(int line) {
    if (size() == 0) return;
    if (line < 1) line = 1;
    if (line > size()) line = size();
    // Highlights add up in a multi-selection list, so the others are taken off first.
    deselect();
    select(line, 1);
    display(itemOf(static_cast<std::size_t>(line)));
}

void FileListBrowser::moveTo(int line) {
    if (size() == 0) return;
    showLine(line);
    do_callback();
}

void FileListBrowser::step(int step) {
    moveTo(value() == 0 ? 1 : value() + step);
}

int FileListBrowser::handle(int event) {
    if (event != FL_KEYBOARD || !isStepKey(Fl::event_key(), Fl::event_state())) return Fl_Browser_::handle(event);
    switch (Fl::event_key()) {
        case FL_Up:
            step(-1);
            break;
        case FL_Down:
            step(1);
            break;
        case FL_Home:
            moveTo(1);
            break;
        case FL_End:
            moveTo(size());
            break;
        case FL_Page_Up:
            step(-visibleLines());
            break;
        case FL_Page_Down:
            step(visibleLines());
            break;
        default:  // Enter shows the current line again
            step(0);
            break;
    }
    // Tells FLTK the key is used up, even when the list is empty and nothing moved.
    return 1;
}

int FileListBrowser::selected(int line) const {
    if (line < 1 || line > size()) return 0;
    return selected_[static_cast<std::size_t>(line) - 1];
}

const char* FileListBrowser::text(int line) const {
    if (line < 1 || line > size()) return nullptr;
    return item_text(itemOf(static_cast<std::size_t>(line)));
}

// The toolkit walks the list through these four methods, and null ends the walk.
void* FileListBrowser::item_first() const {
    return lineCount_ == 0 ? nullptr : itemOf(1);
}

void* FileListBrowser::item_next(void* item) const {
    const std::size_t line = lineOf(item);
    return line < lineCount_ ? itemOf(line + 1) : nullptr;
}

void* FileListBrowser::item_prev(void* item) const {
    const std::size_t line = lineOf(item);
    return line > 1 ? itemOf(line - 1) : nullptr;
}

void* FileListBrowser::item_last() const {
    return lineCount_ == 0 ? nullptr : itemOf(lineCount_);
}

void* FileListBrowser::item_at(int line) const {
    return line >= 1 && line <= size() ? itemOf(static_cast<std::size_t>(line)) : nullptr;
}

// Sets the font first because fl_height measures the current one. With 32-pixel pictures and a
// font 18 high, a line takes max(18, 34) = 34 pixels.
int FileListBrowser::lineHeight() const {
    fl_font(textfont(), textsize());
    // A pixel above and below keeps the pictures of neighbouring lines apart.
    return icons_ == nullptr ? fl_height() : std::max(fl_height(), icons_->iconPixels() + 2);
}

void FileListBrowser::icons(LineIcons* icons) {
    if (icons == icons_) return;
    // Taken before icons_ changes, while the old height still holds. At position 330 with 16-pixel
    // lines the top line index is 20; with 34-pixel lines the position becomes 680.
    const int topLine = position() / lineHeight();
    void* current = selection();
    icons_ = icons;
    // Lines change height: the toolkit measures them again, from the same
    // top line and with the same current line.
    new_list();
    // Handing back the line's own highlight makes it current again and leaves selected_ unchanged.
    if (current != nullptr) Fl_Browser_::select(current, item_selected(current));
    position(topLine * lineHeight());
    redraw();
}

// Null for a line beyond either the count at listing time or the vector's present end.
const FileEntry* FileListBrowser::entryOf(void* item) const {
    const std::size_t line = lineOf(item);
    if (entries_ == nullptr || line < 1 || line > entries_->size() || line > lineCount_) return nullptr;
    return &(*entries_)[line - 1];
}

// The pointers lead into the listed vector and hold until it changes.
std::vector<const FileEntry*> FileListBrowser::shownEntries() const {
    std::vector<const FileEntry*> shown;
    int x = 0, y = 0, w = 0, h = 0;
    bbox(x, y, w, h);
    // The toolkit's top line, which is the asked position kept within the list;
    // it may show in part, and so may the one below the last whole one.
    const std::size_t first = top() != nullptr ? lineOf(top()) : 1;
    const std::size_t last = first + static_cast<std::size_t>(h / lineHeight()) + 1;
    for (std::size_t line = first; line <= last && line <= lineCount_; ++line)
        if (const FileEntry* entry = entryOf(itemOf(line))) shown.push_back(entry);
    return shown;
}

void FileListBrowser::redrawShownLines(const std::function<bool(const FileEntry&)>& concerned) {
    if (lineCount_ == 0) return;
    for (const FileEntry* entry : shownEntries())
        if (concerned(*entry)) {
            const std::size_t line = static_cast<std::size_t>(entry - entries_->data()) + 1;
            redraw_line(itemOf(line));
        }
}

// The base class draws first, which settles the top line that shownEntries reads.
void FileListBrowser::draw() {
    Fl_Browser_::draw();
    if (icons_ != nullptr) icons_->shown(shownEntries());
}

// Needs icons_ to be set; item_draw checks that. The picture is centred in its square, so one 32
// wide and 18 high starts 7 pixels down.
void FileListBrowser::drawIcon(const FileEntry* entry, int x, int y, int h) const {
    const int side = icons_->iconPixels();
    const int left = x + 2;
    const int top = y + (h - side) / 2;
    Fl_Image* image = entry != nullptr ? icons_->icon(*entry) : nullptr;
    if (image != nullptr) {
        image->draw(left + (side - image->w()) / 2, top + (side - image->h()) / 2);
        return;
    }
    // The placeholder: an empty frame where the picture will be.
    fl_color(FL_LIGHT1);
    fl_rectf(left, top, side, side);
    fl_color(FL_DARK2);
    fl_rect(left, top, side, side);
}

int FileListBrowser::item_height(void*) const {
    return lineHeight();
}

int FileListBrowser::full_height() const {
    // Lines share one height, so no walk over the entries is needed.
    return static_cast<int>(lineCount_) * lineHeight();
}

int FileListBrowser::incr_height() const {
    return lineHeight();
}

const char* FileListBrowser::item_text(void* item) const {
    const std::size_t line = lineOf(item);
    // A vector that shrank before its refill shows empty lines, never
    // anything beyond its end.
    if (entries_ == nullptr || line < 1 || line > entries_->size()) return "";
    return (*entries_)[line - 1].fileName.c_str();
}

int FileListBrowser::item_width(void* item) const {
    fl_font(textfont(), textsize());
    const int indent = icons_ != nullptr ? icons_->iconPixels() + 4 : 0;
    // The 6 and the indent match the margins item_draw leaves; change them together.
    return static_cast<int>(fl_width(item_text(item))) + 6 + indent;
}

void FileListBrowser::item_draw(void* item, int x, int y, int w, int h) const {
    if (icons_ != nullptr) {
        drawIcon(entryOf(item), x, y, h);
        const int indent = icons_->iconPixels() + 4;
        x += indent;
        w -= indent;
    }
    // Set after drawIcon, which changes the drawing colour.
    Fl_Color color = textcolor();
    if (item_selected(item)) color = fl_contrast(color, selection_color());
    if (!active_r()) color = fl_inactive(color);
    fl_font(textfont(), textsize());
    fl_color(color);
    // The final 0 turns symbols off, so an '@' in a file name is drawn as itself.
    fl_draw(item_text(item), x + 3, y, w - 6, h, FL_ALIGN_LEFT, nullptr, 0);
}

// Called by the toolkit whenever a highlight changes; a line outside the list is ignored.
void FileListBrowser::item_select(void* item, int value) {
    const std::size_t line = lineOf(item);
    if (line >= 1 && line <= lineCount_) selected_[line - 1] = value != 0;
}

int FileListBrowser::item_selected(void* item) const {
    const std::size_t line = lineOf(item);
    return line >= 1 && line <= lineCount_ ? selected_[line - 1] : 0;
}
