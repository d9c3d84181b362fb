// The few pieces of JSON the command line writes.
#pragma once

#include <string>
#include <vector>

// text as a JSON string, quotes included: control characters escaped, and a
// byte that starts no valid UTF-8 sequence given as U+FFFD, so the output is
// valid JSON whatever a catalogue holds.
std::string jsonText(const std::string& text);

// "[a,b,…]" of values already written as JSON.
std::string jsonArray(const std::vector<std::string>& values);

// {"key":value,…} of values already written as JSON, in the order given.
std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& members);
