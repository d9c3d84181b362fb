// The extensions an import catalogues: one process-wide setting, chosen once
// at start-up from config.ini and read by the walk and the import's planning.
#pragma once

#include <string>
#include <string_view>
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

// ---- Archives an import looks into ([Library] archives) ----------------------
// None unless config.ini names them: then archives are ordinary files.

// The archive kinds this build can look into, each as ".ext" in lower case.
const std::vector<std::u16string>& readableArchiveKinds();
// The kinds a blank-separated list names ("zip"), any case, a leading dot
// allowed. A piece that is no kind this build reads is reported and left out.
std::vector<std::u16string> archiveKindsFrom(const std::string& list);
const std::vector<std::u16string>& archiveKinds();
// Chosen once at start-up, before any import runs.
void setArchiveKinds(std::vector<std::u16string> kinds);
// True for names ending in one of archiveKinds(), in any letter case.
bool isArchiveFile(const std::u16string& path);
// What an import's walk keeps: model files and the archives it looks into.
bool isModelOrArchiveFile(const std::u16string& path);
// The length of piece without its archive extension, when piece is named like
// an archive of archiveKinds() and something is left; else piece.size().
std::size_t archiveStemLength(std::u16string_view piece);
