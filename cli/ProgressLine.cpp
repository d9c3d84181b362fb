/*
 * Answers an import's repeated keepGoing calls: each one first looks for an interrupt, then
 * perhaps redraws the progress line. The drawn flag links those calls to the destructor, which
 * clears the line only if one was written.
 */
#include "cli/ProgressLine.h"

#include <string>

#include "catalogue/CatalogueStore.h"
#include "core/Console.h"
#include "platform/Platform.h"

namespace {
// Often enough to look alive, seldom enough to cost nothing beside the walk.
constexpr std::chrono::milliseconds kRedraw{100};
}  // namespace

ProgressLine::ProgressLine(bool drawing) : drawing(drawing) {}

ProgressLine::~ProgressLine() {
    if (drawn) console::progress("");
}

bool ProgressLine::keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) {
    // Comes before the drawing check, so Ctrl-C also stops an import whose progress is not shown.
    if (platform::interrupted()) return false;
    if (!drawing) return true;
    const auto now = std::chrono::steady_clock::now();
    // drawn is tested first so that the first call draws at once, whatever lastDrawn holds.
    if (drawn && now - lastDrawn < kRedraw) return true;
    lastDrawn = now;
    drawn = true;
    if (phase == Phase::Waiting)
        console::progress("Waiting for another import to finish…");
    else
        console::progress(phase == Phase::Walking ? "Walking: " + std::to_string(filesSeen) + " files, " +
                                                        std::to_string(modelsFound) + " models"
                                                  : "Storing " + std::to_string(modelsFound) + " models...");
    return true;
}

int ProgressLine::waitLimitMs() const {
    return ImportWait::kWithoutWindowMs;
}
