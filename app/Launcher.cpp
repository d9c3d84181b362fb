/*
 * Starts the main program from the user's own data folder, after making sure that folder holds a
 * config.ini. runLauncher drives it: prepareUserFolder sets up the folder, absoluteArguments
 * rewrites the paths given on the command line, and then the process changes folder and starts the
 * program. Relative paths are resolved against the old current folder, so that is read before the
 * change. Failures travel upwards as false with an error text, which runLauncher prints.
 */
#include "app/Launcher.h"

#include <cstdio>

#include "core/Console.h"
#include "platform/Platform.h"

namespace {

std::string separator() {
    return std::string(1, static_cast<char>(platform::nativePathForm().separator));
}

// The scheme matches in either case, since | 0x20 turns 'F' (0x46) into 'f' (0x66); the size test
// keeps argument[4] in range.
bool isFileUri(const std::string& argument) {
    if (argument.size() < 5 || argument[4] != ':') return false;
    for (std::size_t at = 0; at < 4; ++at)
        if ((argument[at] | 0x20) != "file"[at]) return false;
    return true;
}

bool copyFile(const std::string& from, const std::string& to, std::string& errorText) {
    platform::ReadableFile source = platform::openRegularFile(from);
    if (!source.file) {
        errorText = source.errorText;
        return false;
    }
    platform::OpenFile target = platform::createPrivateFile(to, errorText);
    if (!target) return false;
    char buffer[1 << 16];
    bool written = true;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, source.file.get())) > 0;)
        written = written && std::fwrite(buffer, 1, n, target.get()) == n;
    // A read error ends the loop just as the end of the file does, so ferror tells the two apart;
    // fflush brings out write errors still waiting in the buffer.
    written = !std::ferror(source.file.get()) && written && std::fflush(target.get()) == 0;
    if (!written) errorText = "cannot copy " + from + " to " + to;
    return written;
}

}  // namespace

bool prepareUserFolder(const std::string& folder, const std::string& shippedConfig, std::string& errorText) {
    if (!platform::makePrivateFolders(folder, errorText)) return false;
    const std::string config = folder + separator() + "config.ini";
    if (platform::pathExists(config)) return true;
    // Copied under another name first, so a second start at the same moment never reads half a file.
    const std::string partial = config + "." + std::to_string(platform::processId());
    if (copyFile(shippedConfig, partial, errorText) && platform::replaceFile(partial, config, errorText)) return true;
    // Whichever step failed, a partial copy must not stay behind in the user's folder.
    platform::removeFile(partial);
    return false;
}

std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments, const std::string& from) {
    std::vector<std::string> absolute;
    for (const std::string& argument : arguments) {
        // With from = "/home/u", "a/b.stl" becomes "/home/u/a/b.stl", while "-v" stays as it is.
        const bool kept =
            argument.empty() || argument[0] == '-' || platform::isAbsolutePath(argument) || isFileUri(argument);
        absolute.push_back(kept ? argument : from + separator() + argument);
    }
    return absolute;
}

int runLauncher(const std::vector<std::string>& arguments) {
    const std::string programFolder = platform::executableFolder();
    const std::string folder = platform::userDataFolder();
    std::string error;
    if (!prepareUserFolder(folder, programFolder + separator() + "config.ini", error)) {
        console::err("dravenmoss-launch: " + error);
        return 1;
    }
    // Without an extension, so that Windows adds its ".exe" and Linux finds the file as named.
    std::vector<std::string> command{programFolder + separator() + "dravenmoss"};
    // An empty list has no launcher name to skip, and begin() + 1 would be out of range.
    const std::vector<std::string> given(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
    for (const std::string& argument : absoluteArguments(given, platform::currentFolder())) command.push_back(argument);
    if (!platform::changeCurrentFolder(folder, error) || !platform::startProgram(command, error)) {
        console::err("dravenmoss-launch: " + error);
        return 1;
    }
    return 0;
}
