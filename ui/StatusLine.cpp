/*
 * Draws one line of text in two halves: background work on the right, the shown model's path and
 * facts on the left. The setters store their text and ask for a redraw only when it changed;
 * draw() then composes both halves from the stored strings and the label. The work comes first,
 * and the path is cut from its left end to fit in what remains. Text is measured in FLTK's current
 * font, so the font has to be set before any width is asked for.
 */
#include "ui/StatusLine.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>

#include "viewer/ModelFacts.h"

namespace {

const char* const kEllipsis = "\u2026";
const char* const kDash = " \u2014 ";
constexpr int kGap = 12;  // between the model on the left and the work on the right

double measured(const std::string& text) {
    return fl_width(text.c_str(), static_cast<int>(text.size()));
}

// UTF-8 continuation bytes have the bits 10xxxxxx: in "é" (C3 A9) only A9 matches, since A9 & C0 =
// 80.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string shownModelFacts(const std::string& path, const glm::vec3& extent) {
    char size[128];
    std::snprintf(size, sizeof size, "%.1f \u00d7 %.1f \u00d7 %.1f ", double(extent.x), double(extent.y),
                  double(extent.z));
    return size + modelUnit(path);
}

// Tries one character less at a time. At one unit per character, "abcdef" with keep 2 and width 4
// fails as "…bcdef" (6) and "…cdef" (5) and returns "…def" (4).
std::string cutFromLeft(const std::string& text, std::size_t keep, double width,
                        const std::function<double(const std::string&)>& measure) {
    if (measure(text) <= width) return text;
    std::size_t from = 0;
    const std::size_t last = text.size() > keep ? text.size() - keep : 0;
    while (from < last) {
        ++from;
        while (from < last && isContinuationByte(text[from])) ++from;
        const std::string cut = kEllipsis + text.substr(from);
        if (measure(cut) <= width) return cut;
    }
    const std::string tail = kEllipsis + text.substr(last);
    return measure(tail) <= width ? tail : "";
}

StatusLine::StatusLine(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {
    box(FL_FLAT_BOX);
    labelsize(12);
    align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
}

void StatusLine::shownModel(const std::string& path, const std::string& facts) {
    if (path == path_ && facts == facts_) return;
    path_ = path;
    facts_ = facts;
    redraw();
}

std::string StatusLine::shownModelDrawn() const {
    if (path_.empty()) return "";
    fl_font(labelfont(), labelsize());
    const std::string work = workDrawn();
    // The right third stays the work's even while there is none, so the model's name
    // does not jump when work starts or ends.
    const double reserved = std::max(w() / 3.0, work.empty() ? 0.0 : measured(work) + kGap);
    // The 6 is the 3 pixels draw() leaves on either side. With w() 600 and work 250 wide, 262 is
    // reserved and 332 remains; work as wide as the line makes this negative, and the model is
    // left out.
    const double room = w() - 6 - reserved;
    const std::string whole = path_ + kDash + facts_;
    // The kept bytes are exactly the dash and the facts, so only the path gets shorter.
    return cutFromLeft(whole, whole.size() - path_.size(), room, measured);
}

void StatusLine::fingerprints(const std::string& text) {
    if (text == fingerprints_) return;
    fingerprints_ = text;
    redraw();
}

std::string StatusLine::workDrawn() const {
    const std::string thumbnails = label() != nullptr ? label() : "";
    if (fingerprints_.empty() || thumbnails.empty()) return fingerprints_ + thumbnails;
    return fingerprints_ + "    " + thumbnails;
}

void StatusLine::draw() {
    draw_box();
    fl_font(labelfont(), labelsize());
    fl_color(labelcolor());
    const std::string work = workDrawn();
    if (!work.empty())
        fl_draw(work.c_str(), x() + 3, y(), w() - 6, h(), FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    const std::string shown = shownModelDrawn();
    if (shown.empty()) return;
    fl_draw(shown.c_str(), x() + 3, y(), w() - 6, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}
