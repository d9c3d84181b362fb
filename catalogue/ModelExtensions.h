// The extensions an import catalogues: one process-wide setting, chosen once
// at start-up from config.ini and read by the walk and the import's planning.
#pragma once

#include <string>
#include <vector>

// True for the files an import catalogues: names ending in one of
// modelExtensions() (".stl" and ".obj" unless set otherwise), in any letter case.
bool isModelFile(const std::u16string& path);

// The extensions an import catalogues, each as ".ext" in lower case.
std::vector<std::u16string> defaultModelExtensions();
const std::vector<std::u16string>& modelExtensions();
// Chosen once at start-up, before any import runs.
void setModelExtensions(std::vector<std::u16string> extensions);
// The extensions a blank-separated list names ("stl obj 3mf", any case, a
// leading dot allowed). A piece with other characters is reported and left
// out; a list with nothing usable is reported and gives the default.
std::vector<std::u16string> modelExtensionsFrom(const std::string& list);
