// The pictures before the names in "Files": made in the background by a few
// worker threads, the lines on screen first, and handed to the FLTK thread
// through Fl::awake, which redraws only the lines they belong to. The FLTK
// thread never waits on a worker: it takes the shared lock only to hand over
// work or take results, never while a model is read or drawn.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/FileEntry.h"
#include "thumbnail/ImageScaling.h"
#include "thumbnail/Thumbnails.h"
#include "ui/FileListBrowser.h"

class Fl_Box;
class Fl_RGB_Image;

// Gives workers the picture of a model. Each worker thread makes its own maker
// and uses it on that thread only (a renderer's GL context belongs to its thread).
class ThumbnailMaker {
public:
    virtual ~ThumbnailMaker() = default;
    // The model's 128-pixel thumbnail, cached or made; may give up with Stopped
    // once `stop` is set.
    virtual thumbnail::Result make(const std::string& modelPath, const std::atomic<bool>& stop) = 0;
};
using ThumbnailMakerFactory = std::function<std::unique_ptr<ThumbnailMaker>()>;

// The desktop's cache and the offscreen renderer: a fresh cached thumbnail
// (whoever made it) is taken as it is, a fresh fail entry is not tried again,
// anything else is rendered and written; the renderer is made on first need.
std::unique_ptr<ThumbnailMaker> makeDesktopThumbnailMaker();

// The models in flight at once: one a worker, each holding one model's
// vertices and an offscreen context while it draws.
constexpr int kThumbnailWorkers = 3;
// Small pictures kept in memory (about 9 KB each), the longest unused dropped first.
constexpr std::size_t kThumbnailIconsKept = 2048;
constexpr int kThumbnailIconPixels = 48;

using thumbnail::scaleToFit;

// "Thumbnails: 1,234 of 15,000", or "Thumbnails: done" once done == total.
std::string thumbnailProgressText(std::size_t done, std::size_t total);

class ListThumbnails : public LineIcons {
public:
    ListThumbnails();
    ~ListThumbnails() override;
    ListThumbnails(const ListThumbnails&) = delete;
    ListThumbnails& operator=(const ListThumbnails&) = delete;

    // The list that shows the pictures and the line that shows the progress;
    // either may be null (no window yet, or the window is gone).
    void attach(FileListBrowser* browser, Fl_Box* progress);
    // The workers' makers; the desktop's by default, an empty function restores it.
    void setMakerFactory(ThumbnailMakerFactory factory);

    bool enabled() const { return enabled_; }
    // On: the list shows pictures and the files' thumbnails are made (as start).
    // Off: the workers stop, the list shows names alone, the progress line is empty.
    void enable(bool on, const std::vector<FileEntry>& files);
    // Stops the work on the previous files and, when on, starts on these: the
    // missing or stale thumbnails are made, the lines on screen first.
    void start(const std::vector<FileEntry>& files);
    // Tells the workers to stop and returns at once; they end at their next check.
    void stop();
    // Whether every worker told to stop has ended within the time; those that
    // have are joined.
    bool waitStopped(std::chrono::milliseconds within);
    // Stops and joins every worker, however long it takes (the program ends).
    void shutdown();

    std::size_t done() const { return done_; }
    std::size_t total() const { return total_; }

    int iconPixels() const override { return kThumbnailIconPixels; }
    Fl_Image* icon(const FileEntry& entry) override;
    void shown(const std::vector<const FileEntry*>& entries) override;

    struct Run;  // one start's shared work, kept alive by its workers

private:
    struct Icon {
        std::string path;
        std::vector<unsigned char> pixels;  // the image's, which does not own them
        std::unique_ptr<Fl_RGB_Image> image;
    };
    static void deliverAwake(void* self);
    void deliver();
    void keepIcon(const std::string& path, thumbnail::Image image);
    void showProgress();
    void reapRetired();

    FileListBrowser* browser_ = nullptr;
    Fl_Box* progress_ = nullptr;
    ThumbnailMakerFactory factory_;
    bool enabled_ = false;

    std::shared_ptr<Run> run_;
    std::vector<std::thread> workers_;
    struct Retired {
        std::shared_ptr<Run> run;
        std::vector<std::thread> workers;
    };
    std::vector<Retired> retired_;

    // The FLTK thread's own, never touched by a worker.
    std::list<Icon> icons_;  // most recently drawn first
    std::unordered_map<std::string, std::list<Icon>::iterator> iconOf_;
    std::unordered_set<std::string> failed_;
    std::unordered_set<std::string> linesPrinted_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::string progressText_;
};

// The one the main window shows.
ListThumbnails& listThumbnails();
