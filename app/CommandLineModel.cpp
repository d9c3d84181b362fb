#include "app/CommandLineModel.h"

#include <FL/Fl.H>

#include <cctype>

#include "session/Prompts.h"
#include "core/Console.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "ui/AppState.h"
#include "ui/FileClicks.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

// The location the pane was last given for the command line's model; empty
// once the user has shown another file.
std::string& commandLineLocation() {
    static std::string location;
    return location;
}

void report(const std::string& shown, const std::string& reason) {
    const std::string text = "Cannot show " + shown + ": " + reason;
    console::err(text);
    prompts().alert(text);
}

bool startsWithFolded(const std::string& text, const std::string& lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerPrefix[i]) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" sequences to their bytes; false on a '%' without two hex digits or on
// a zero byte, which no path can hold.
bool percentDecode(const std::string& text, std::string& decoded) {
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(text[i + 2]);
        if (low < 0 || (high == 0 && low == 0)) return false;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The path of a "file:" address; sets problem when it names none here.
std::string pathOfFileAddress(const std::string& address, std::string& problem) {
    std::string rest = address.substr(5);  // after "file:"
    if (rest.compare(0, 2, "//") == 0) {
        const std::size_t pathStart = rest.find('/', 2);
        const std::string host = rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
        if (!host.empty() && toLower(host) != "localhost") {
            problem = "the address names another computer (" + host + ")";
            return {};
        }
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    std::string path;
    if (rest.empty() || rest[0] != '/' || !percentDecode(rest, path)) {
        problem = "not a valid file address";
        return {};
    }
    // "file:///C:/models/a.stl": the drive's path starts after the slash.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':';
    if (drive && platform::isAbsolutePath(path.substr(1))) path.erase(0, 1);
    return path;
}

// Leading part of an absolute path that ".." never climbs above: "/", or a
// drive with its separator.
std::size_t rootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && platform::isAbsolutePath(path))
        return path.size() > 2 && platform::isPathSeparator(path[2]) ? 3 : 2;
    return !path.empty() && platform::isPathSeparator(path[0]) ? 1 : 0;
}

// The path with empty and "." components dropped and each ".." taken out with
// the component before it, by the text alone: the catalogue holds paths as a
// walk spelled them, which never holds such components.
std::string normalPath(const std::string& path) {
    const std::size_t root = rootLength(path);
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = root; i <= path.size(); ++i) {
        if (i < path.size() && !platform::isPathSeparator(path[i])) {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    std::string normal = path.substr(0, root);
    for (std::size_t i = 0; i < parts.size(); ++i) normal += (i == 0 ? "" : std::string(1, separator)) + parts[i];
    return normal;
}

// Says once the background read is over whether the pane could show the
// model; a read the user superseded by another file says nothing.
void watchCommandLineRead(void*) {
    if (objectViewer == nullptr || commandLineLocation().empty()) return;
    const Model& model = *objectViewer->model;
    // A load kept for later while the pane has a context is one the display refused to draw.
    const bool waiting = model.isReading() || (model.hasPending() && !objectViewer->isGLInitialized());
    if (waiting) {
        Fl::repeat_timeout(0.1, watchCommandLineRead);
        return;
    }
    if (model.shownPath == commandLineLocation() && !model.failure.empty())
        report(commandLineLocation(), model.failure);
}

void showInPane(const std::string& location) {
    commandLineLocation() = location;
    objectViewer->model->loadModelInBackground(location);
    objectViewer->redraw();
    Fl::remove_timeout(watchCommandLineRead);
    Fl::add_timeout(0.1, watchCommandLineRead);
}

}  // namespace

std::string modelArgument(int argc, char** argv) {
    std::string model;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty()) continue;
        if (argument[0] == '-') {
            console::err("Ignoring \"" + argument +
                         "\": the program takes no options; to open a file whose name starts with '-', name it ./" +
                         argument);
        } else if (model.empty()) {
            model = argument;
        }
    }
    return model;
}

ArgumentPath pathOfArgument(const std::string& argument, const std::string& workingFolder) {
    std::string path = argument;
    if (startsWithFolded(argument, "file:")) {
        std::string problem;
        path = pathOfFileAddress(argument, problem);
        if (!problem.empty()) return {{}, problem};
    }
    if (!platform::isAbsolutePath(path)) {
        if (workingFolder.empty()) return {{}, "the working folder is unknown"};
        path = workingFolder + static_cast<char>(platform::nativePathForm().separator) + path;
    }
    return {normalPath(path), {}};
}

std::string unreadableReason(const std::string& path) {
    const platform::FileStatus status = platform::statusOf(path);
    switch (status.kind) {
        case platform::EntryKind::NotFound:
            return "no such file";
        case platform::EntryKind::Directory:
            return "a folder, not a model file";
        case platform::EntryKind::Other:
            return "not a regular file";
        case platform::EntryKind::Error:
            return status.errorText;
        case platform::EntryKind::RegularFile:
            break;
    }
    const platform::ReadableFile file = platform::openRegularFile(path);
    if (file.file) return {};
    return file.notRegular ? "not a regular file" : file.errorText;
}

int lineOfFile(const std::vector<FileEntry>& files, const std::string& path) {
    // Windows catalogues keep the walk's long-path prefix in front of the path.
    const std::string prefix = wideToUtf8(platform::nativePathForm().prefix);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& location = files[i].fileLocation;
        if (location == path || (!prefix.empty() && location == prefix + path)) return static_cast<int>(i) + 1;
    }
    return 0;
}

void showModelFromCommandLine(const std::string& argument) {
    const ArgumentPath named = pathOfArgument(argument, platform::currentFolder());
    if (!named.problem.empty()) {
        report(argument, named.problem);
        return;
    }
    const std::string reason = unreadableReason(named.path);
    if (!reason.empty()) {
        report(named.path, reason);
        return;
    }
    showInPane(named.path);
    chooseCommandLineModel();
}

void chooseCommandLineModel() {
    std::string& location = commandLineLocation();
    if (location.empty() || !databaseSelected || objectViewer == nullptr) return;
    // The pane was given another file since: the user moved on. (A load kept
    // for later, until the pane can draw, is the last one it was given.)
    const Model& model = *objectViewer->model;
    const std::string& given = model.hasPending() ? model.pendingLoad() : model.shownPath;
    if (!given.empty() && given != location) {
        location.clear();
        return;
    }
    const int line = lineOfFile(shownFiles(), location);
    if (line == 0) return;
    location = (shownFiles())[line - 1].fileLocation;
    showFileLine(line);
    Fl::remove_timeout(watchCommandLineRead);
    Fl::add_timeout(0.1, watchCommandLineRead);
}

void forgetCommandLineModel() {
    commandLineLocation().clear();
    Fl::remove_timeout(watchCommandLineRead);
}
