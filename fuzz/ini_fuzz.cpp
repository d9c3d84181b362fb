// config.ini reader on arbitrary bytes: it must never crash, and what it
// stores must be trimmed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/ini-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        return std::string(name);
    }();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    IniFile ini;
    if (!ini.load(path)) std::abort();
    const std::string width = ini.get("Window", "width", "800");
    if (trim(width) != width) std::abort();
    (void)toInteger(width);
    (void)toInteger(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
