// What an import sees inside the archives it looks into ([Library] archives):
// each model member becomes a location of its own, the archive's path followed
// by the member's path inside it. Only the archive's directory is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

class ImportWatcher;

// True for a member name that could lead outside a folder it is unpacked to:
// a ".." piece, an absolute path (absolute: the archive spelled a leading '/'),
// a drive letter, a backslash-rooted name, or an empty one.
bool isUnsafeMemberName(const std::string& name, bool absolute);

// The locations of the archive's model members (archiveKinds() names the kinds,
// modelExtensions() the members), in the archive's order, with '/' inside the
// member's path spelled as form's separator. Archives inside it are not entered.
// Refused, damaged and unreadable archives give nothing; they, and every member
// left out for its own sake, are reported on the error stream as "skipped: ...".
std::vector<std::u16string> archiveMemberLocations(const std::u16string& archive, const platform::PathForm& form);

// Replaces every archive among the walk's paths by its members' locations, in
// place and in order; the other paths stay. A watcher, if given, hears of each
// archive and may stop: false then.
bool expandArchives(std::vector<std::u16string>& foundFiles, const platform::PathForm& form, ImportWatcher* watcher,
                    std::int32_t filesSeen);
