#include "thumbnail/Thumbnailer.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/Console.h"
#include "platform/Platform.h"
#include "thumbnail/Thumbnails.h"

namespace thumbnail {
namespace {

constexpr int timedOutStatus = 3;
constexpr int largestSide = 1024;

int usage() {
    console::err("Usage: dravenmoss-thumbnailer -s SIZE INPUT OUTPUT");
    return 2;
}

int failure(const std::string& input, const std::string& why) {
    console::err("dravenmoss-thumbnailer: " + input + ": " + why);
    return 1;
}

// Ends the process when the work outlasts the limit: a model the reader or the
// driver takes too long over must not hold the desktop's thumbnailing. The end
// and the output's last step exclude each other, so the output is written whole
// with status 0 or not at all.
struct Finish {
    std::mutex step;
    bool done = false;
};

void startWatchdog(Finish& finish, std::chrono::milliseconds limit) {
    std::thread([&finish, limit] {
        std::this_thread::sleep_for(limit);
        const std::lock_guard<std::mutex> writing(finish.step);
        if (finish.done) return;
        const long long ms = limit.count();
        console::err("dravenmoss-thumbnailer: gave up after " +
                     (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms"));
        std::_Exit(timedOutStatus);
    }).detach();
}

std::optional<int> sideOf(const std::string& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int side = std::stoi(text);
    if (side < 1 || side > largestSide) return std::nullopt;
    return side;
}

}  // namespace

int runThumbnailer(int argc, char** argv) {
    return runThumbnailer(argc, argv, std::chrono::seconds(thumbnailerSeconds));
}

int runThumbnailer(int argc, char** argv, std::chrono::milliseconds limit) {
    if (argc != 5 || std::string(argv[1]) != "-s") return usage();
    const std::optional<int> side = sideOf(argv[2]);
    if (!side) return usage();
    const std::string input = argv[3];
    const std::string output = argv[4];
    std::string path = input;
    if (input.find("://") != std::string::npos) {
        const std::optional<std::string> local = pathOfFileUri(input);
        if (!local) return failure(input, "not a local file URI");
        path = *local;
    }
    if (platform::statusOf(path).kind != platform::EntryKind::RegularFile) return failure(input, "not a regular file");
    const std::optional<std::uint64_t> bytes = platform::fileSize(path);
    const std::optional<std::int64_t> mtime = platform::modifiedSeconds(path);
    if (!bytes || !mtime) return failure(input, "cannot be read");
    if (*bytes > maxModelBytes)
        return failure(input, "larger than the " + std::to_string(maxModelBytes / (1024 * 1024)) + " MiB limit");

    // Lives to the process's end: the watchdog may still look at it.
    static Finish finish;
    startWatchdog(finish, limit);
    std::string error;
    const std::unique_ptr<Renderer> renderer = Renderer::create(error);
    if (!renderer) return failure(input, error);
    const std::optional<Image> image = renderer->render(path, *side, error);
    if (!image) return failure(input, error);
    const std::lock_guard<std::mutex> writing(finish.step);
    finish.done = true;
    if (!writeThumbnailOutput(*image, output, fileUri(path), *mtime, *bytes, error)) return failure(input, error);
    return 0;
}

}  // namespace thumbnail
