// Archive members handed to another program ("Open File", "Open With"): such a
// program needs a real file, so the member (and, for an OBJ, what lies beside
// it in the archive: its material libraries and textures) is unpacked into this
// run's private temporary folder, which goes when the program ends.
#pragma once

#include <optional>
#include <string>

// The path to hand to another program for the location: the location itself
// when it is no archive member, else the member unpacked into a fresh folder
// named after the archive (a program's title shows the model's own name);
// nothing, with errorText, when it cannot be unpacked.
std::optional<std::string> pathForProgram(const std::string& location, std::string& errorText);

// The run's private temporary folder, made on first use; "" before that.
const std::string& unpackedMembersFolder();
