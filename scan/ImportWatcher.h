// What an import tells whoever watches it (a progress window, a test), and
// how the watcher asks it to stop. The scan layer shows nothing itself.
#pragma once

#include <cstdint>

class ImportWatcher {
public:
    // Waiting: for another desktop's import of the catalogue to end its write.
    enum class Phase { Walking, Storing, Waiting };
    virtual ~ImportWatcher() = default;

    // Called between steps of the import, often (every entry of the walk, and
    // every few thousand engine steps of the catalogue write), so it must be
    // cheap when it has nothing to do. False asks the import to stop; nothing
    // of it is then stored.
    virtual bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) = 0;

    // How long the import may wait for another import's write, in
    // milliseconds; -1 for as long as keepGoing says so (a window, whose user
    // can cancel while it waits).
    virtual int waitLimitMs() const { return -1; }
};
