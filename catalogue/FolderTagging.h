// Splitting a catalogued path into its file name and the folder names that
// become its tags. Pure functions of the path and the platform's path form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

// The file's name: the text after the last separator that follows the root
// name (in the backslash form both '\' and '/' separate here, and the root name
// is a drive "C:" or the "\\?" / "\\server" of a prefixed path). Empty when the
// path ends with a separator or is a root only.
std::u16string fileNameOf(const std::u16string& path, const platform::PathForm& form);

// The path without the prefix's leading characters, cut at the form's separator
// only. The prefix keeps its last separator, so the first piece of a prefixed
// path is empty. Adjacent separators give an empty piece; a trailing separator
// gives none after it.
std::vector<std::u16string> splitPathPieces(const std::u16string& path, const platform::PathForm& form);
// The same pieces as views into path, into pieces (emptied first): planning
// cuts 100,000 paths and needs no copy of a piece it has seen before.
void splitPathPieces(std::u16string_view path, const platform::PathForm& form,
                     std::vector<std::u16string_view>& pieces);

// The non-empty pieces without the last one (the file name): the drive (or the
// top folders) and the folders down to the file. A folder named like the file
// stays.
std::vector<std::u16string> folderTagsOf(const std::u16string& path, const platform::PathForm& form);

// The form under which an import from walkTop (the chosen folder as the walk
// spells it, prefix included) tags a file with the chosen folder's own name
// and the folders below it only: the prefix then covers every folder above.
// A folder with nothing above it (a drive, the root) gives form itself.
platform::PathForm chosenFolderForm(const std::u16string& walkTop, const platform::PathForm& form);
