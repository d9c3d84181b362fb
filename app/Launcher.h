// Starting the program as the Start menu and Explorer do on Windows: in the
// user's data folder (platform::userDataFolder), which gets the shipped
// config.ini the first time and keeps it from then on, so the user's edits
// survive upgrades; the catalogue chooser opens there and the diagnostic files
// land there. On Linux desktop/dravenmoss-launch does the same.
#pragma once

#include <string>
#include <vector>

// Makes `folder` when it is missing and gives it a copy of `shippedConfig` as
// config.ini when it has none; a config.ini already there is kept. False with
// errorText when the folder cannot be made or the file not copied.
bool prepareUserFolder(const std::string& folder, const std::string& shippedConfig, std::string& errorText);

// The arguments with each relative path made absolute against `from`, since
// the program starts in another folder; options, absolute paths, file: URIs
// and empty arguments are kept as they are.
std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments, const std::string& from);

// Prepares the user's folder, enters it and starts the program beside this
// executable with the arguments (the launcher's own name first, left out).
// The exit code: 0 when the program was started, 1 (with a line on the error
// stream) when not.
int runLauncher(const std::vector<std::string>& arguments);
