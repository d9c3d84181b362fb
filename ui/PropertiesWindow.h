// "Properties" of the context menu: a read-only summary of one file.
#pragma once

#include "core/FileEntry.h"

// Shows a modal window with the file's name, location, size on disk and tags.
void showPropertiesWindow(const FileEntry& entry);
