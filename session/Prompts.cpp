/*
 * Keeps two non-owning pointers, one set by the front end and one put in front of it, and picks
 * between them anew at each prompts() call, with a do-nothing object behind both.
 */
#include "session/Prompts.h"

#include "scan/ImportWatcher.h"

namespace {

UnansweredPrompts& unansweredPrompts() {
    static UnansweredPrompts plain;
    return plain;
}

// Returned by reference so that the setter can assign through it.
Prompts*& standardPrompts() {
    static Prompts* standard = nullptr;
    return standard;
}

Prompts*& replacedPrompts() {
    static Prompts* replaced = nullptr;
    return replaced;
}

}  // namespace

void UnansweredPrompts::alert(const std::string&) {}

int UnansweredPrompts::question(const std::string&, const std::string&, const std::string&, const std::string&) {
    // Session's questions go ahead only on 1, so 0 merges, deletes and creates nothing.
    return 0;
}

int UnansweredPrompts::choose(const std::string&, const std::string&, const std::vector<std::string>&) {
    // Not 0, which would choose the first option.
    return -1;
}

std::optional<std::string> UnansweredPrompts::chooseFile(const FileRequest&) {
    return std::nullopt;
}

std::optional<std::string> UnansweredPrompts::chooseFolder(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> UnansweredPrompts::text(const std::string&, const std::string&) {
    return std::nullopt;
}

bool UnansweredPrompts::password(std::string&, std::string&) {
    return false;
}

std::unique_ptr<ImportWatcher> UnansweredPrompts::watchImport() {
    return nullptr;
}

Prompts& prompts() {
    if (replacedPrompts() != nullptr) return *replacedPrompts();
    if (standardPrompts() != nullptr) return *standardPrompts();
    return unansweredPrompts();
}

void setStandardPrompts(Prompts* standard) {
    standardPrompts() = standard;
}

void replacePrompts(Prompts* replacement) {
    // One slot, not a stack: a second replacement overwrites the first, and null then uncovers the
    // standard prompts.
    replacedPrompts() = replacement;
}
