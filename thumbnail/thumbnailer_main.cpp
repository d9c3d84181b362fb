#include <string>
#include <vector>

#include "platform/Platform.h"
#include "thumbnail/Thumbnailer.h"

int main(int argc, char** argv) {
    // UTF-8 on every system, whatever the code page of argv.
    std::vector<std::string> arguments = platform::programArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return thumbnail::runThumbnailer(static_cast<int>(arguments.size()), pointers.data());
}
