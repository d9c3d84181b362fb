// Thumbnails of model files as the desktop keeps them: the shared cache of the
// freedesktop.org thumbnail standard (PNGs named by the MD5 of the file's URI,
// carrying the URI and the file's modification time), read whoever made them and
// written by an offscreen renderer that needs no window and no display.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace thumbnail {

// The two sizes of the cache; the value is the longer side in pixels.
enum class Size { Normal = 128, Large = 256 };

// Models larger than this are refused without being read: the desktop asks for
// thumbnails of everything in a folder, and a huge file would hold a worker (and
// its memory) far longer than a picture is worth.
constexpr std::uint64_t maxModelBytes = 256ull * 1024 * 1024;

// RGBA pixels, 8 bits a channel, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width * height * 4 bytes
};

// "file://" + the absolute path, each byte outside the URI's unreserved set and
// '/' percent-encoded with upper-case hex (so non-ASCII letters appear as their
// UTF-8 bytes); a relative path is made absolute against the working folder first.
std::string fileUri(const std::string& path);
// The path of a "file://" URI (an empty or "localhost" authority), percent escapes
// decoded; nullopt for any other URI or a malformed escape.
std::optional<std::string> pathOfFileUri(const std::string& uri);

// The cache's top folder: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when
// the variable is unset, empty or not absolute.
std::string cacheRoot();
// The cache file of a URI for a size: <root>/normal|large/<lower-case hex MD5 of
// the URI>.png.
std::string cacheFile(const std::string& uri, Size size, const std::string& root = cacheRoot());
// The fail entry this program writes for a URI it could not render:
// <root>/fail/dravenmoss-<version>/<MD5>.png.
std::string failFile(const std::string& uri, const std::string& root = cacheRoot());

// The cached thumbnail of the model file for the size, from whichever program made
// it, when it is valid and fresh: a PNG whose Thumb::URI is the file's URI and whose
// Thumb::MTime equals the file's modification time in seconds, and, when its
// Software names this program, not from an older version of it (whose pictures
// were drawn otherwise). nullopt when there is none, it cannot be decoded, or it
// is stale (a stale one is not removed; making a new one replaces it).
std::optional<Image> readCached(const std::string& modelPath, Size size, const std::string& root = cacheRoot());
// Whether this program's fail entry for the file is there and fresh (the file has
// not changed since it failed), so a caller does not try again.
bool hasFreshFailEntry(const std::string& modelPath, const std::string& root = cacheRoot());

// Owns one offscreen GL context (EGL on Linux, a hidden window's WGL on Windows) with the program's
// shaders. Build it on the thread that uses it, use and destroy it there only: one renderer
// per worker thread. Rendering never touches the render pane or its camera.
class Renderer {
public:
    // A renderer ready to draw, or null with the reason in `error` (no EGL, no
    // OpenGL 3.3 core context, the shaders missing or not building; only shaders
    // that are there but do not compile print, as the pane's do).
    static std::unique_ptr<Renderer> create(std::string& error);
    virtual ~Renderer() = default;

    // Reads the model through the preview's reading path (the direct STL and 3MF
    // readers, the importer for the rest), frames it as the pane frames a new model (Z up,
    // without the bed grid), and draws it square at `pixels` on a transparent
    // background (alpha 0 where no model is); a 3MF with a picture of its own gives
    // that picture instead (PackagePicture.h). nullopt with
    // the reason in `error` when the file is refused (above maxModelBytes, not a
    // regular file), cannot be read, or holds no triangles.
    virtual std::optional<Image> render(const std::string& modelPath, int pixels, std::string& error) = 0;

    // While set, a render that is reading stops at the read's next step and gives
    // nullopt (its caller looks at the flag again), so quitting never waits for a
    // big model's whole read. Null: reads run to their end.
    void stopWhen(const std::atomic<bool>* flag) { stopFlag = flag; }

protected:
    Renderer() = default;
    bool stopRequested() const { return stopFlag != nullptr && stopFlag->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* stopFlag = nullptr;
};

// What makeThumbnail did.
enum class Outcome {
    Cached,   // a valid, fresh thumbnail was already there; image holds it
    Made,     // rendered and written to the cache; image holds it
    Failed,   // could not be rendered; the fail entry was written (or tried), error says why
    Unsaved,  // rendered, but the cache could not be written; image holds it, error says why
    Stopped,  // `stop` was set before the work was done; nothing written
    Changed,  // the file changed or vanished while it was read; nothing written, error says why
};

struct Result {
    Outcome outcome = Outcome::Failed;
    Image image;
    std::string error;  // the console line for Failed and Unsaved
};

// Gives the file's thumbnail for the size: the cached one when it is valid and
// fresh, otherwise renders it and writes it atomically (a temporary name in the
// same folder, renamed; mode 0600, folders made 0700) with Thumb::URI, Thumb::MTime
// and Thumb::Size. A cache whose folders are not the user's own is not used
// (Unsaved, the line starting with inMemoryLine). A file that fails writes the fail entry instead; while that
// entry is fresh the file is not tried again (Failed with an empty error). Never leaves
// a partly written PNG under a cache name; prints nothing (lines are the caller's).
// `stop`, when given, is looked at between reading, drawing and writing.
Result makeThumbnail(Renderer& renderer, const std::string& modelPath, Size size, const std::string& root = cacheRoot(),
                     const std::atomic<bool>* stop = nullptr);

// The cache is used only where its folders are the user's own and writable by no
// one else (nothing planted there is followed); this starts the line for one that
// is not, the reason follows.
inline const std::string inMemoryLine = "Thumbnails are kept in memory for this session: the cache is not safe: ";
// How this program draws its thumbnails, counted up whenever their look changes
// (2: Z up, seen from the front-left and above, on a transparent background).
constexpr int thumbnailDrawing = 2;
// What the thumbnails this program writes carry as Software: "Dravenmoss 1.0 (drawing 2)".
std::string thumbnailSoftware();
// Whether a PNG's Software text names an older version of this program than the
// given one, or the same version drawing older pictures: "Dravenmoss 1.0" (the
// first drawing) and "Dravenmoss 1.0 (drawing 2)" are older than
// "Dravenmoss 1.1 (drawing 2)". Another program's, a newer one's and one that
// cannot be read are not.
bool fromOlderVersion(const std::string& software, const std::string& currentVersion, int currentDrawing);

// Writes the image as a PNG with the standard's text chunks for the file, through a
// temporary in the target's folder renamed onto `target` (mode 0600). False with
// `error` and no file at `target` left half written.
bool writeThumbnailPng(const Image& image, const std::string& target, const std::string& uri, std::int64_t mtimeSeconds,
                       std::uint64_t fileBytes, std::string& error);

// Writes the image as a PNG for the thumbnailer's OUTPUT, which another program
// named: into the file itself when it is a regular file (its maker may hold it
// open), through a temporary renamed onto it when nothing is there, refused when
// it is a link, a FIFO, a device or a folder. Missing folders are made only inside
// the cache (and those checked as the user's own); elsewhere OUTPUT's folder must
// be there. False with `error`.
bool writeThumbnailOutput(const Image& image, const std::string& output, const std::string& uri,
                          std::int64_t mtimeSeconds, std::uint64_t fileBytes, std::string& error);

}  // namespace thumbnail
