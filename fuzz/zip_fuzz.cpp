// The check of a 3MF's zip directory on arbitrary bytes: the offsets and sizes it
// reads come from the file, so none may lead it outside what it read. Nothing may
// crash, and a refusal always names a limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "viewer/ZipGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/zip-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        std::remove(name);
        return std::string(name) + ".3mf";
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const std::string problem = zipArchiveProblem(path);
    if (!problem.empty() && problem.rfind("3MF archive ", 0) != 0) std::abort();
    return 0;
}
