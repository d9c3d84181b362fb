/*
 * Writes lines to the standard streams and then passes them to the registered listeners, in the
 * order they registered. outLines decides where Out lines go. Listening objects keep up the
 * listener list: the constructor adds an entry, the destructor removes it.
 */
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

// Built on first use, so a static object in another file can register before this file's own
// statics are set up.
std::vector<Registered>& listeners() {
    static std::vector<Registered> all;
    return all;
}

void tell(Stream stream, const std::string& text) {
    // A copy: a listener may stop listening while it is told.
    const std::vector<Registered> current = listeners();
    for (const Registered& registered : current) registered.listener(stream, text);
}

OutLines outLines = OutLines::Written;

}  // namespace

void setOutLines(OutLines where) {
    outLines = where;
}

void line(Stream stream, const std::string& text) {
    // Err lines are written in every mode; Out goes to cout when Written, to cerr when ToErr, and
    // to neither when Heard.
    if (stream == Stream::Err || outLines != OutLines::Heard)
        (stream == Stream::Out && outLines == OutLines::Written ? std::cout : std::cerr) << text << std::endl;
    tell(stream, text);
}

void result(const std::string& text) {
    std::cout << text << std::endl;
    tell(Stream::Out, text);
}

void progress(const std::string& text) {
    // "\x1b[K" clears what a longer line before left on the right.
    std::cerr << '\r' << text << "\x1b[K" << std::flush;
}

void wideLine(Stream stream, const std::u16string& text) {
    const bool toOut = stream == Stream::Out && outLines == OutLines::Written;
    if (stream == Stream::Err || outLines != OutLines::Heard)
        platform::writeWideLine(toOut ? platform::Stream::Out : platform::Stream::Err, text);
    // Spares the conversion when no one would hear it.
    if (listeners().empty()) return;
    std::string utf8;
    platform::utf16ToUtf8(text, utf8);
    tell(stream, utf8);
}

Listening::Listening(Listener listener) {
    static std::size_t nextId = 0;
    // Ids are not reused, so the destructor finds its own entry whatever was removed before it.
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
