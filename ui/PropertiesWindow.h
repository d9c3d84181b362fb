// "Properties" of the context menu: a read-only summary of one file.
#pragma once

#include <functional>
#include <string>

#include "core/FileEntry.h"
#include "viewer/ModelFacts.h"

// Shows a modal window with the file's name, location, size on disk, tags and
// modification time at once, and the model's facts when a worker thread has read
// them (a file that cannot be read shows the reading error there and prints it).
// Closing the window first drops the result.
void showPropertiesWindow(const FileEntry& entry);

// Seam for tests: reads the facts instead of readModelFacts (runs on the worker
// thread); an empty function restores it.
void setModelFactsReader(std::function<ModelFacts(const std::string&)> reader);

// Reads started and not yet shown or dropped (tests wait for none).
int propertiesReadsRunning();
