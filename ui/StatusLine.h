// The one line below the render pane: the model shown on its left, background work
// (the label, as "Thumbnails: 1,234 of 15,000") on its right.
#pragma once

#include <FL/Fl_Box.H>

#include <functional>
#include <string>

#include <glm/glm.hpp>

// "42.0 × 18.5 × 12.0 mm": the extent of the model at the path in the file's unit
// (modelUnit), one decimal each.
std::string shownModelFacts(const std::string& path, const glm::vec3& extent);

// The text cut from the left, whole characters at a time, behind "…" until `width`
// (as measured) holds it; the text as it is when it fits, "" when not even "…" does.
// `keep` bytes at its end are never cut (the model's extent, say).
std::string cutFromLeft(const std::string& text, std::size_t keep, double width,
                        const std::function<double(const std::string&)>& measure);

class StatusLine : public Fl_Box {
public:
    StatusLine(int x, int y, int w, int h);

    // The shown model's path and its facts, or nothing ("", "") when none is shown.
    void shownModel(const std::string& path, const std::string& facts);
    // The left part as the line's width lets it be drawn now: "path — facts", the
    // path cut from the left to fit beside the work (and its right third, kept for it).
    std::string shownModelDrawn() const;
    // The fingerprints' count, drawn left of the label (the thumbnails' count) on the right.
    void fingerprints(const std::string& text);
    // Everything the right part shows now: the fingerprints' count, then the label.
    std::string workDrawn() const;

    void draw() override;

private:
    std::string path_;
    std::string facts_;
    std::string fingerprints_;
};
