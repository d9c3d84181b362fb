// The program file managers call for a model's picture:
//
//     dravenmoss-thumbnailer -s SIZE INPUT OUTPUT
//
// INPUT is a path or a file:// URI, OUTPUT the PNG to write, SIZE its side in
// pixels. It needs no display, refuses files above thumbnail::maxModelBytes,
// ends itself after thumbnailerSeconds, and on any failure exits non-zero with one
// line on the standard error and no file at OUTPUT.
#pragma once

#include <chrono>

namespace thumbnail {

// Whatever a model does, the desktop's thumbnailing waits no longer than this.
constexpr int thumbnailerSeconds = 30;

// The whole program; returns its exit status: 0 when OUTPUT was written, 1 when the
// model could not be thumbnailed, 2 for wrong arguments (3 is the time limit's).
int runThumbnailer(int argc, char** argv);
// The same with another time limit; at the limit the process ends with status 3.
int runThumbnailer(int argc, char** argv, std::chrono::milliseconds limit);

}  // namespace thumbnail
