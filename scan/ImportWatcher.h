// What an import tells whoever watches it (a progress window, a test), and
// how the watcher asks it to stop. The scan layer shows nothing itself.
#pragma once

#include <cstdint>

class ImportWatcher {
public:
    enum class Phase { Walking, Storing };
    virtual ~ImportWatcher() = default;

    // Called between steps of the import, often (every entry of the walk), so
    // it must be cheap when it has nothing to do. False asks the import to
    // stop; it is heeded up to the start of the catalogue write.
    virtual bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) = 0;
    // The catalogue write begins: from here the import runs to its end.
    virtual void writing() {}
};
