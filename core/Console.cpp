#include "core/Console.h"

#include <iostream>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace console {
namespace {

struct Registered {
    std::size_t id;
    Listener listener;
};

std::vector<Registered>& listeners() {
    static std::vector<Registered> all;
    return all;
}

void tell(Stream stream, const std::string& text) {
    // A copy: a listener may stop listening while it is told.
    const std::vector<Registered> current = listeners();
    for (const Registered& registered : current) registered.listener(stream, text);
}

}  // namespace

void line(Stream stream, const std::string& text) {
    std::ostream& target = stream == Stream::Out ? std::cout : std::cerr;
    target << text << std::endl;
    tell(stream, text);
}

void wideLine(Stream stream, const std::u16string& text) {
    platform::writeWideLine(stream == Stream::Out ? platform::Stream::Out : platform::Stream::Err, text);
    if (listeners().empty()) return;
    std::string utf8;
    platform::utf16ToUtf8(text, utf8);
    tell(stream, utf8);
}

Listening::Listening(Listener listener) {
    static std::size_t nextId = 0;
    id = ++nextId;
    listeners().push_back({id, std::move(listener)});
}

Listening::~Listening() {
    auto& all = listeners();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->id == id) {
            all.erase(it);
            return;
        }
    }
}

}  // namespace console
