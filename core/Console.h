// The one door every console line of the program leaves through: the same
// texts, on the same streams, in the order they were written. Whoever needs
// to hear them as well (a test, the window's failure display) listens here
// instead of capturing the process's streams.
#pragma once

#include <functional>
#include <string>

namespace console {

enum class Stream { Out, Err };

// Writes the UTF-8 line and a line end to the stream, flushed.
void line(Stream stream, const std::string& text);
inline void out(const std::string& text) {
    line(Stream::Out, text);
}
inline void err(const std::string& text) {
    line(Stream::Err, text);
}

// A line that carries wide text (paths, tag names): written through the
// system's wide console where it has one; listeners hear it as UTF-8.
void wideLine(Stream stream, const std::u16string& text);

// Where lines written to Out go: the standard output (the default), the
// error stream (a front end whose standard output carries only its results),
// or to the listeners alone (while a progress line stands in for them).
enum class OutLines { Written, ToErr, Heard };
void setOutLines(OutLines where);

// One result of a command-line run: on the standard output whatever
// setOutLines says, heard as an Out line.
void result(const std::string& text);

// The terminal's progress line on the error stream, redrawn in place and
// heard by no listener; an empty text clears it.
void progress(const std::string& text);

using Listener = std::function<void(Stream stream, const std::string& text)>;

// Hears every line written while it lives, after the line is written. Not
// copyable; listeners live on the one GUI thread, like the lines.
class Listening {
public:
    explicit Listening(Listener listener);
    ~Listening();
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    std::size_t id;
};

}  // namespace console
