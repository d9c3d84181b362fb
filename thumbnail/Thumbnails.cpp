#include "thumbnail/Thumbnails.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "core/Md5.h"
#include "platform/Platform.h"
#include "thumbnail/PngFile.h"
#include "viewer/ArchiveMember.h"

namespace thumbnail {
namespace {

// The bytes a path keeps as they are in a file URI: the unreserved ones, '/', and
// the delimiters the desktop's own URI functions leave alone in a path
// (! $ & ' ( ) * + , : = @). Both must spell a URI alike to name the same cache file.
bool keptInUri(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    static const std::string kept = "-._~/!$&'()*+,:=@";
    return c != 0 && kept.find(static_cast<char>(c)) != std::string::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string folderOf(const std::string& path) {
    const std::size_t separator = platform::lastPathSeparator(path);
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

const char* sizeFolder(Size size) {
    return size == Size::Large ? "large" : "normal";
}

// The file as the cache records it; nullopt when it is not there.
struct FileFacts {
    std::string uri;
    std::int64_t mtime = 0;
    std::uint64_t bytes = 0;
    bool member = false;  // an archive member: the desktop has no name for it
};

std::optional<FileFacts> factsOf(const std::string& modelPath) {
    const std::optional<std::int64_t> mtime = platform::modifiedSeconds(modelPath);
    const std::optional<std::uint64_t> bytes = platform::fileSize(modelPath);
    if (mtime && bytes) return FileFacts{fileUri(modelPath), *mtime, *bytes};
    // A member changes only with its archive, whose time and size stand for it.
    const std::optional<ArchiveMemberPath> member = archiveMemberOf(modelPath);
    if (!member) return std::nullopt;
    const std::optional<std::int64_t> archiveTime = platform::modifiedSeconds(member->archive);
    const std::optional<std::uint64_t> archiveBytes = platform::fileSize(member->archive);
    if (!archiveTime || !archiveBytes) return std::nullopt;
    return FileFacts{fileUri(modelPath), *archiveTime, *archiveBytes, true};
}

// Members' pictures go to the program's own cache beside the desktop's: no
// file manager would find them by a member's name, nor clean them up as stale.
std::string rootFor(const FileFacts& facts, const std::string& root) {
    return facts.member ? folderOf(root) + "/dravenmoss-member-thumbnails" : root;
}

// The PNG at the path when it is the thumbnail of exactly this version of the file.
std::optional<Image> readFresh(const std::string& pngPath, const FileFacts& facts) {
    std::map<std::string, std::string> texts;
    std::optional<Image> image = readPng(pngPath, texts);
    if (!image) return std::nullopt;
    const auto uri = texts.find("Thumb::URI");
    const auto mtime = texts.find("Thumb::MTime");
    if (uri == texts.end() || mtime == texts.end() || uri->second != facts.uri) return std::nullopt;
    if (mtime->second != std::to_string(facts.mtime)) return std::nullopt;
    const auto software = texts.find("Software");
    if (software != texts.end() && fromOlderVersion(software->second, DRAVENMOSS_VERSION, thumbnailDrawing))
        return std::nullopt;
    return image;
}

// The numbers of "1.10.2", or empty when it is not dotted whole numbers.
std::vector<unsigned long> versionNumbers(const std::string& text) {
    std::vector<unsigned long> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('.', at), text.size());
        const std::string piece = text.substr(at, end - at);
        if (piece.empty() || piece.size() > 9 || piece.find_first_not_of("0123456789") != std::string::npos) return {};
        numbers.push_back(std::stoul(piece));
        at = end + 1;
        if (end + 1 == text.size()) return {};  // a trailing dot
    }
    return numbers;
}

// What the standard asks of a fail entry: a PNG that carries the texts; one
// transparent pixel suffices.
Image failImage() {
    Image image;
    image.width = image.height = 1;
    image.rgba.assign(4, 0);
    return image;
}

// The cache's folders from the root down to `folder` (the root or one inside it),
// each checked to be the user's own so nothing planted there is followed; when
// `make`, missing ones are made 0700 (and the root's parents as before). `unsafe`
// says a folder is there but is not the user's own.
bool privateCacheFolders(const std::string& root, const std::string& folder, bool make, std::string& why,
                         bool& unsafe) {
    unsafe = false;
    if (make && !platform::pathExists(root) && !platform::makePrivateFolders(folderOf(root), why)) return false;
    std::size_t end = root.size();
    for (;;) {
        const std::string level = folder.substr(0, end);
        const bool there = platform::entryTypeOf(platform::utf8ToUtf16(level)) != platform::DirEntry::Type::Unknown;
        if (!there && (!make || !platform::makePrivateFolders(level, why))) {
            if (!make) why = "no such folder: " + level;
            return false;
        }
        if (!platform::isPrivateFolder(level, why)) {
            unsafe = true;
            return false;
        }
        if (end >= folder.size()) return true;
        end = folder.find('/', end + 1);
        if (end == std::string::npos) end = folder.size();
    }
}

// Whether a cache file's folders are all there and the user's own, so it may be read.
bool inPrivateFolder(const std::string& file, const std::string& root) {
    std::string why;
    bool unsafe = false;
    return privateCacheFolders(root, folderOf(file), false, why, unsafe);
}

bool insideCache(const std::string& path, const std::string& root) {
    return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The PNG with the standard's texts into the open file, closed here; false with why.
bool writeTexts(platform::OpenFile file, const std::string& name, const Image& image, const std::string& uri,
                std::int64_t mtimeSeconds, std::uint64_t fileBytes, std::string& why) {
    const PngTexts texts = {{"Thumb::URI", uri},
                            {"Thumb::MTime", std::to_string(mtimeSeconds)},
                            {"Thumb::Size", std::to_string(fileBytes)},
                            {"Software", thumbnailSoftware()}};
    bool written = writePng(file.get(), image, texts, why);
    // A full disk may show only when the last bytes leave the buffer.
    if (std::fclose(file.release()) != 0 && written) {
        written = false;
        why = "write failed: " + name;
    }
    return written;
}

// A temporary beside the target, written whole, then renamed onto it: replacing what
// is there, or (replace false) only while nothing is (`taken` when something was).
bool writeThroughTemporary(const Image& image, const std::string& target, const std::string& uri,
                           std::int64_t mtimeSeconds, std::uint64_t fileBytes, bool replace, bool& taken,
                           std::string& error) {
    taken = false;
    std::string why;
    // A name of its own for each attempt, so two writers never share a temporary
    // and a reader never sees a PNG that is still being written.
    static std::atomic<unsigned long> attempts{0};
    const std::string temporary = target + ".dravenmoss-" + std::to_string(platform::processId()) + "-" +
                                  std::to_string(attempts.fetch_add(1)) + ".tmp";
    platform::OpenFile file = platform::createPrivateFile(temporary, why);
    if (!file) {
        error = "Thumbnail not written: " + why;
        return false;
    }
    const bool written = writeTexts(std::move(file), temporary, image, uri, mtimeSeconds, fileBytes, why);
    if (!written || !(replace ? platform::replaceFile(temporary, target, why)
                              : platform::moveFileIfFree(temporary, target, taken, why))) {
        platform::removeFile(temporary);
        error = "Thumbnail not written: " + why + (why.find(temporary) == std::string::npos ? " [" + target + "]" : "");
        return false;
    }
    return true;
}

}  // namespace

std::string fileUri(const std::string& path) {
    std::string absolute = path;
    if (!platform::isAbsolutePath(path)) {
        const std::string current = platform::currentFolder();
        absolute = current + (current.empty() || current.back() == '/' ? "" : "/") + path;
    }
    static const char digits[] = "0123456789ABCDEF";
    // A Windows path starts with its drive letter: file:///C:/...
    std::string uri = absolute.empty() || absolute[0] == '/' ? "file://" : "file:///";
    for (char c : absolute) {
        const auto byte = static_cast<unsigned char>(c);
        // A Windows path's separators are '/' in a URI.
        if (c == '\\' && platform::isPathSeparator('\\')) {
            uri.push_back('/');
        } else if (keptInUri(byte)) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(digits[byte >> 4]);
            uri.push_back(digits[byte & 0xf]);
        }
    }
    return uri;
}

std::optional<std::string> pathOfFileUri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
    std::string rest = uri.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path;
    for (std::size_t at = 0; at < rest.size(); ++at) {
        if (rest[at] != '%') {
            path.push_back(rest[at]);
            continue;
        }
        if (at + 2 >= rest.size()) return std::nullopt;
        const int high = hexValue(rest[at + 1]);
        const int low = hexValue(rest[at + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path.push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    // file:///C:/... names a drive path where the system has drives: its '/' before the drive goes.
    if (path.size() >= 3 && path[2] == ':' && platform::isAbsolutePath(path.substr(1))) path.erase(0, 1);
    return path;
}

std::string cacheRoot() {
    return platform::thumbnailCacheFolder();
}

std::string cacheFile(const std::string& uri, Size size, const std::string& root) {
    return root + "/" + sizeFolder(size) + "/" + md5Hex(uri) + ".png";
}

std::string thumbnailSoftware() {
    return "Dravenmoss " DRAVENMOSS_VERSION " (drawing " + std::to_string(thumbnailDrawing) + ")";
}

bool fromOlderVersion(const std::string& software, const std::string& currentVersion, int currentDrawing) {
    const std::string program = "Dravenmoss ";
    if (software.compare(0, program.size(), program) != 0) return false;
    std::string version = software.substr(program.size());
    unsigned long drawing = 1;  // before the drawing was written, there was one
    const std::string drawingMark = " (drawing ";
    const std::size_t mark = version.find(drawingMark);
    if (mark != std::string::npos) {
        const std::vector<unsigned long> number =
            versionNumbers(version.back() == ')' ? version.substr(mark + drawingMark.size(),
                                                                  version.size() - 1 - mark - drawingMark.size())
                                                 : std::string());
        if (number.size() != 1) return false;
        drawing = number[0];
        version.erase(mark);
    }
    const std::vector<unsigned long> theirs = versionNumbers(version);
    const std::vector<unsigned long> ours = versionNumbers(currentVersion);
    if (theirs.empty() || ours.empty()) return false;
    if (theirs != ours) return std::lexicographical_compare(theirs.begin(), theirs.end(), ours.begin(), ours.end());
    return drawing < static_cast<unsigned long>(currentDrawing);
}

std::string failFile(const std::string& uri, const std::string& root) {
    return root + "/fail/dravenmoss-" DRAVENMOSS_VERSION "/" + md5Hex(uri) + ".png";
}

std::optional<Image> readCached(const std::string& modelPath, Size size, const std::string& root) {
    const std::optional<FileFacts> facts = factsOf(modelPath);
    if (!facts) return std::nullopt;
    const std::string cacheRoot = rootFor(*facts, root);
    const std::string file = cacheFile(facts->uri, size, cacheRoot);
    return inPrivateFolder(file, cacheRoot) ? readFresh(file, *facts) : std::nullopt;
}

bool hasFreshFailEntry(const std::string& modelPath, const std::string& root) {
    const std::optional<FileFacts> facts = factsOf(modelPath);
    if (!facts) return false;
    const std::string cacheRoot = rootFor(*facts, root);
    const std::string file = failFile(facts->uri, cacheRoot);
    return inPrivateFolder(file, cacheRoot) && readFresh(file, *facts).has_value();
}

bool writeThumbnailPng(const Image& image, const std::string& target, const std::string& uri, std::int64_t mtimeSeconds,
                       std::uint64_t fileBytes, std::string& error) {
    std::string why;
    if (!platform::makePrivateFolders(folderOf(target), why)) {
        error = "Thumbnail not written: " + why;
        return false;
    }
    bool taken = false;
    return writeThroughTemporary(image, target, uri, mtimeSeconds, fileBytes, true, taken, error);
}

bool writeThumbnailOutput(const Image& image, const std::string& output, const std::string& uri,
                          std::int64_t mtimeSeconds, std::uint64_t fileBytes, std::string& error) {
    const std::string folder = folderOf(output);
    const std::string root = cacheRoot();
    std::string why;
    // Folders are made only where the cache keeps them; anywhere else the one who
    // named OUTPUT made its folder.
    bool unsafe = false;
    const bool folderReady = insideCache(output, root)
                                 ? privateCacheFolders(root, folder, true, why, unsafe)
                                 : platform::statusOf(folder).kind == platform::EntryKind::Directory;
    if (!folderReady) {
        error = "Thumbnail not written: " + (why.empty() ? "no such folder: " + folder : why);
        return false;
    }
    // Twice at most: a file that appears while the temporary is written is written into.
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::WriteTarget target = platform::WriteTarget::Missing;
        platform::OpenFile file = platform::rewriteRegularFile(output, target, why);
        if (target == platform::WriteTarget::Missing) {
            bool taken = false;
            if (writeThroughTemporary(image, output, uri, mtimeSeconds, fileBytes, false, taken, error)) return true;
            if (taken) continue;
            return false;
        }
        // A consumer that made OUTPUT holds it open and reads it after the exit, so
        // the PNG goes into that very file.
        if (!file || !writeTexts(std::move(file), output, image, uri, mtimeSeconds, fileBytes, why)) break;
        return true;
    }
    error = "Thumbnail not written: " + why;
    return false;
}

Result makeThumbnail(Renderer& renderer, const std::string& modelPath, Size size, const std::string& root,
                     const std::atomic<bool>* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
    Result result;
    const std::optional<FileFacts> before = factsOf(modelPath);
    if (!before) {
        result.outcome = Outcome::Changed;
        result.error = "Thumbnail failed: the file is gone: " + modelPath;
        return result;
    }
    const std::string cacheRoot = rootFor(*before, root);
    const std::string target = cacheFile(before->uri, size, cacheRoot);
    const std::string failEntry = failFile(before->uri, cacheRoot);
    // A cache folder that is not the user's own (a link planted there, another
    // user's folder) is neither read nor written: the picture stays in memory.
    if (std::optional<Image> cached = inPrivateFolder(target, cacheRoot) ? readFresh(target, *before) : std::nullopt) {
        result.outcome = Outcome::Cached;
        result.image = std::move(*cached);
        return result;
    }
    // The standard's promise to the others: a file that failed is not tried again
    // until it changes. Nothing new to say about it either.
    if (inPrivateFolder(failEntry, cacheRoot) && readFresh(failEntry, *before)) {
        result.outcome = Outcome::Failed;
        return result;
    }
    if (stopped()) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    std::string why;
    bool unsafe = false;
    renderer.stopWhen(stop);
    std::optional<Image> image = renderer.render(modelPath, static_cast<int>(size), why);
    renderer.stopWhen(nullptr);
    if (stopped()) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    // A thumbnail must show the version of the file its MTime names.
    const std::optional<FileFacts> after = factsOf(modelPath);
    if (!after || after->mtime != before->mtime || after->bytes != before->bytes) {
        result.outcome = Outcome::Changed;
        result.error = "Thumbnail failed: the file changed while it was read: " + modelPath;
        return result;
    }
    if (!image) {
        result.outcome = Outcome::Failed;
        result.error = "Thumbnail failed: " + modelPath + ": " + why;
        std::string ignored;  // the fail entry only spares work; the line says what went wrong
        if (privateCacheFolders(cacheRoot, folderOf(failEntry), true, ignored, unsafe))
            writeThumbnailPng(failImage(), failEntry, before->uri, before->mtime, before->bytes, ignored);
        return result;
    }
    if (!privateCacheFolders(cacheRoot, folderOf(target), true, why, unsafe)) {
        result.outcome = Outcome::Unsaved;
        result.error = (unsafe ? inMemoryLine : "Thumbnail not written: ") + why;
    } else if (writeThumbnailPng(*image, target, before->uri, before->mtime, before->bytes, why)) {
        result.outcome = Outcome::Made;
    } else {
        result.outcome = Outcome::Unsaved;
        result.error = why;
    }
    result.image = std::move(*image);
    return result;
}

}  // namespace thumbnail
