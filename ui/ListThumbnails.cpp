#include "ui/ListThumbnails.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Image.H>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "core/Console.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "ui/Dialogs.h"

namespace {

// What a worker hands the FLTK thread for one model.
struct Finished {
    std::string path;
    thumbnail::Image icon;  // empty when there is no picture
    std::string error;      // a console line, or empty
};

// Models in flight across every run, a stopped run's last ones included: a
// catalogue switch starts the new workers at once, but they draw only as the
// old ones end, so no more than kThumbnailWorkers models are ever held.
class FlightSlots {
public:
    // Waits for a free slot; false, holding none, once `stop` is set.
    bool acquire(const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return free_ > 0 || stop; });
        if (stop) return false;
        --free_;
        return true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
        }
        wake_.notify_all();
    }
    // For waiters whose stop was just set: taking the lock first means none
    // is between its look at `stop` and its wait.
    void wakeAll() {
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int free_ = kThumbnailWorkers;
};

FlightSlots& flightSlots() {
    static FlightSlots slots;
    return slots;
}

}  // namespace

struct ListThumbnails::Run {
    std::mutex mutex;
    std::condition_variable wake;   // work or stop, for the workers
    std::condition_variable ended;  // a worker has ended
    std::atomic<bool> stop{false};
    ThumbnailMakerFactory factory;
    ListThumbnails* owner = nullptr;

    // Everything below under `mutex`.
    std::vector<std::string> sweep;  // every file, in list order
    std::size_t sweepNext = 0;
    std::size_t swept = 0;            // sweep places finished or found done
    std::vector<std::string> urgent;  // lines on screen without a picture, the top one last
    std::unordered_set<std::string> claimed;
    std::unordered_set<std::string> inFlight;
    std::unordered_set<std::string> sweepWaiting;  // sweep places that wait for a line's result
    std::vector<Finished> finished;
    bool awakeAsked = false;
    int running = 0;

    // Asks the FLTK thread, once until it has taken what is there, to come for it.
    void callOwner() {
        if (awakeAsked) return;
        // A full awake ring drops the call; the next result asks again.
        awakeAsked = Fl::awake(&ListThumbnails::deliverAwake, owner) == 0;
    }

    // The next model to do: a line on screen first, then the next in the list.
    // False once stopped. `inSweep` tells whether it holds a sweep place.
    bool next(std::unique_lock<std::mutex>& lock, std::string& path, bool& inSweep) {
        for (;;) {
            if (stop) return false;
            while (!urgent.empty()) {
                path = std::move(urgent.back());
                urgent.pop_back();
                if (inFlight.count(path) != 0) continue;
                claimed.insert(path);
                inFlight.insert(path);
                inSweep = false;
                return true;
            }
            bool skipped = false;
            while (sweepNext < sweep.size()) {
                path = sweep[sweepNext++];
                if (!claimed.insert(path).second) {
                    // Taken already for a line on screen, or listed twice: counted
                    // now if it is done, else when it is.
                    if (inFlight.count(path) != 0) {
                        sweepWaiting.insert(path);
                    } else {
                        ++swept;
                        skipped = true;
                    }
                    continue;
                }
                inFlight.insert(path);
                inSweep = true;
                return true;
            }
            if (skipped) callOwner();
            wake.wait(lock);
        }
    }

    void work() {
        // The window's thread comes first: keys and clicks never wait for a picture.
        platform::lowerThreadPriority();
        std::unique_ptr<ThumbnailMaker> maker = factory ? factory() : nullptr;
        std::string path;
        bool inSweep = false;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!next(lock, path, inSweep)) break;
            }
            if (!flightSlots().acquire(stop)) break;
            thumbnail::Result result = maker != nullptr
                                           ? maker->make(path, stop)
                                           : thumbnail::Result{thumbnail::Outcome::Failed, {}, "Thumbnails: no maker"};
            flightSlots().release();
            if (stop || result.outcome == thumbnail::Outcome::Stopped) break;
            Finished done{path, {}, std::move(result.error)};
            if (!result.image.rgba.empty()) done.icon = scaleToFit(result.image, kThumbnailIconPixels);
            std::lock_guard<std::mutex> lock(mutex);
            inFlight.erase(path);
            if (inSweep || sweepWaiting.erase(path) != 0) ++swept;
            finished.push_back(std::move(done));
            callOwner();
        }
        // The maker's GL context goes on the thread it was made on.
        maker.reset();
        // The last worker frees the run's lists of every file, which would
        // otherwise hold up the window's thread for a large catalogue.
        std::vector<std::string> sweepGone;
        std::unordered_set<std::string> claimedGone;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (--running == 0) {
                sweepGone.swap(sweep);
                claimedGone.swap(claimed);
            }
            ended.notify_all();
        }
    }
};

std::string thumbnailProgressText(std::size_t done, std::size_t total) {
    if (done >= total) return "Thumbnails: done";
    return "Thumbnails: " + withThousands(done) + " of " + withThousands(total);
}

ListThumbnails::ListThumbnails() = default;

ListThumbnails::~ListThumbnails() {
    shutdown();
}

void ListThumbnails::attach(FileListBrowser* browser, Fl_Box* progress) {
    browser_ = browser;
    progress_ = progress;
    if (browser_ != nullptr) browser_->icons(enabled_ ? this : nullptr);
    showProgress();
}

void ListThumbnails::setMakerFactory(ThumbnailMakerFactory factory) {
    factory_ = factory ? std::move(factory) : ThumbnailMakerFactory(makeDesktopThumbnailMaker);
}

void ListThumbnails::enable(bool on, const std::vector<FileEntry>& files) {
    enabled_ = on;
    if (browser_ != nullptr) browser_->icons(on ? this : nullptr);
    start(files);
}

void ListThumbnails::start(const std::vector<FileEntry>& files) {
    stop();
    reapRetired();
    icons_.clear();
    iconOf_.clear();
    failed_.clear();
    linesPrinted_.clear();
    done_ = 0;
    total_ = 0;
    if (enabled_ && !files.empty()) {
        enableToolkitThreads();
        run_ = std::make_shared<Run>();
        run_->factory = factory_ ? factory_ : ThumbnailMakerFactory(makeDesktopThumbnailMaker);
        run_->owner = this;
        run_->sweep.reserve(files.size());
        for (const FileEntry& file : files) run_->sweep.push_back(file.fileLocation);
        run_->running = kThumbnailWorkers;
        total_ = files.size();
        for (int i = 0; i < kThumbnailWorkers; ++i) workers_.emplace_back([run = run_] { run->work(); });
    }
    showProgress();
}

void ListThumbnails::stop() {
    if (run_ == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(run_->mutex);
        run_->stop = true;
    }
    run_->wake.notify_all();
    flightSlots().wakeAll();
    retired_.push_back({std::move(run_), std::move(workers_)});
    run_.reset();
    workers_.clear();
}

void ListThumbnails::reapRetired() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(it->run->mutex);
            ended = it->run->running == 0;
        }
        if (!ended) {
            ++it;
            continue;
        }
        for (std::thread& worker : it->workers) worker.join();
        it = retired_.erase(it);
    }
}

bool ListThumbnails::waitStopped(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (Retired& retired : retired_) {
        std::unique_lock<std::mutex> lock(retired.run->mutex);
        if (!retired.run->ended.wait_until(lock, deadline, [&] { return retired.run->running == 0; })) return false;
    }
    reapRetired();
    return true;
}

void ListThumbnails::shutdown() {
    stop();
    for (Retired& retired : retired_)
        for (std::thread& worker : retired.workers) worker.join();
    retired_.clear();
}

Fl_Image* ListThumbnails::icon(const FileEntry& entry) {
    const auto found = iconOf_.find(entry.fileLocation);
    if (found == iconOf_.end()) return nullptr;
    icons_.splice(icons_.begin(), icons_, found->second);
    return found->second->image.get();
}

void ListThumbnails::shown(const std::vector<const FileEntry*>& entries) {
    if (run_ == nullptr) return;
    std::vector<std::string> wanted;
    // The top line is taken first: it goes last.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::string& path = (*it)->fileLocation;
        if (iconOf_.count(path) == 0 && failed_.count(path) == 0) wanted.push_back(path);
    }
    {
        std::lock_guard<std::mutex> lock(run_->mutex);
        // What scrolled away loses its place; the sweep still comes to it.
        run_->urgent = std::move(wanted);
    }
    run_->wake.notify_all();
}

void ListThumbnails::deliverAwake(void* self) {
    static_cast<ListThumbnails*>(self)->deliver();
}

void ListThumbnails::deliver() {
    reapRetired();
    if (run_ == nullptr) return;  // a stopped run's results are not wanted
    std::vector<Finished> finished;
    {
        std::lock_guard<std::mutex> lock(run_->mutex);
        finished.swap(run_->finished);
        run_->awakeAsked = false;
        done_ = run_->swept;
    }
    std::unordered_set<std::string> concerned;
    for (Finished& result : finished) {
        // One line for each distinct failure: a missing renderer fails every model alike.
        if (!result.error.empty() && linesPrinted_.insert(result.error).second)
            console::wideLine(console::Stream::Err, utf8ToWide(result.error));
        // Not tried again this run: failed, or changed while it was read.
        if (result.icon.rgba.empty()) failed_.insert(result.path);
        if (!result.icon.rgba.empty()) keepIcon(result.path, std::move(result.icon));
        concerned.insert(std::move(result.path));
    }
    showProgress();
    if (browser_ != nullptr && !concerned.empty())
        browser_->redrawShownLines([&](const FileEntry& entry) { return concerned.count(entry.fileLocation) != 0; });
}

void ListThumbnails::keepIcon(const std::string& path, thumbnail::Image image) {
    const auto found = iconOf_.find(path);
    if (found != iconOf_.end()) {
        icons_.erase(found->second);
        iconOf_.erase(found);
    }
    // An opaque picture (the renderer's always are) draws without blending as RGB.
    const std::size_t pixels = image.rgba.size() / 4;
    bool opaque = true;
    for (std::size_t i = 0; i < pixels && opaque; ++i) opaque = image.rgba[i * 4 + 3] == 255;
    if (opaque) {
        for (std::size_t i = 0; i < pixels; ++i)
            for (int c = 0; c < 3; ++c) image.rgba[i * 3 + c] = image.rgba[i * 4 + c];
        image.rgba.resize(pixels * 3);
    }
    icons_.push_front(Icon{path, std::move(image.rgba), nullptr});
    Icon& kept = icons_.front();
    kept.image = std::make_unique<Fl_RGB_Image>(kept.pixels.data(), image.width, image.height, opaque ? 3 : 4);
    iconOf_[path] = icons_.begin();
    while (icons_.size() > kThumbnailIconsKept) {
        iconOf_.erase(icons_.back().path);
        icons_.pop_back();
    }
}

void ListThumbnails::showProgress() {
    if (progress_ == nullptr) return;
    const std::string text = enabled_ && total_ > 0 ? thumbnailProgressText(done_, total_) : "";
    if (text == progressText_) return;
    progressText_ = text;
    progress_->copy_label(text.c_str());
    progress_->redraw();
}

ListThumbnails& listThumbnails() {
    static ListThumbnails thumbnails;
    return thumbnails;
}
