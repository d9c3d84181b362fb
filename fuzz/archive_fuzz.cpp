// Looking into a model archive on arbitrary bytes: the listing an import makes
// and the reading of each member it lists. Nothing may crash, every listed
// location lies inside the archive under a safe name, and reading stays within
// the guard's limits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue/ModelExtensions.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "scan/ArchiveMembers.h"
#include "viewer/ArchiveMember.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/archive-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        std::remove(name);
        setArchiveKinds({u".zip"});
        return std::string(name) + ".zip";
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::vector<std::u16string> locations = archiveMemberLocations(utf8ToWide(path), platform::nativePathForm());
    std::size_t read = 0;
    for (const std::u16string& wide : locations) {
        const std::string location = wideToUtf8(wide);
        if (location.compare(0, path.size() + 1, path + "/") != 0) std::abort();
        if (isUnsafeMemberName(location.substr(path.size() + 1), false)) std::abort();
        if (read++ < 4) {
            std::string error;
            const std::optional<std::string> bytes = readArchiveMemberAt(location, error);
            if (!bytes && error.empty()) std::abort();  // a failure always says why
        }
    }
    return 0;
}
