// A path cut at its last separator into the folder that holds the last piece
// and that piece's name, in the separators and root names of a path form.
//
// POSIX form ('/'): only '/' separates; a '\' belongs to a name.
// Windows form ('\'): '\' and '/' both separate, and the root stays whole:
// "C:\", "C:" (drive-relative), "\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\".
//
//   path              folderOfPath   nameOfPath
//   "cube.stl"        ""             "cube.stl"     no separator: no folder
//   "/cube.stl"       "/"            "cube.stl"     the root is a folder
//   "/models/"        "/models"      ""             trailing separator: no name
//   "/"               "/"            ""             a root is its own folder
//   "C:\cube.stl"     "C:\"          "cube.stl"     (Windows form)
//   "C:cube.stl"      "C:"           "cube.stl"     (Windows form)
//
// Both return views into path.
#pragma once

#include <string_view>

#include "platform/Platform.h"

// The path without its last piece and the separator before it; the root
// (with its separator) when the piece follows the root; "" without either.
std::string_view folderOfPath(std::string_view path, const platform::PathForm& form = platform::nativePathForm());

// The last piece: the text after the last separator (or after the root);
// empty when the path ends with a separator or is a root only.
std::string_view nameOfPath(std::string_view path, const platform::PathForm& form = platform::nativePathForm());
