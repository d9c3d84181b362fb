#include "core/DiagnosticFiles.h"

#include <utility>

namespace diagnostics {
namespace {

std::string& folder() {
    static std::string chosen;
    return chosen;
}

}  // namespace

void setFolder(std::string chosen) {
    folder() = std::move(chosen);
}

std::string pathOf(const char* name) {
    // '/' is a separator on every system the program builds for.
    return folder().empty() ? std::string(name) : folder() + "/" + name;
}

}  // namespace diagnostics
