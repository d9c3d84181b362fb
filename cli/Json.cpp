/*
 * Builds JSON by joining strings, with no tree in between. jsonText turns raw text into a quoted
 * string, checking its non-ASCII bytes through sequenceLength; jsonArray and jsonObject join
 * pieces that are already JSON. A caller works from the inside out, leaves first, since the
 * containers do not check the values they are given.
 */
#include "cli/Json.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when there is none.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would spell U+0000 in three bytes; a second byte from A0 up starts the range at
        // U+0800, the first to need three.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any later byte is read, so a sequence cut off by the end of the text counts
    // as invalid.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string jsonText(const std::string& text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = sequenceLength(text, i);
            json += length == 0 ? std::string("\xEF\xBF\xBD") : text.substr(i, length);
            // A bad byte costs one step only: in C3 22 the C3 becomes U+FFFD and the quote after
            // it is still escaped.
            i += length == 0 ? 1 : length;
            continue;
        }
        switch (c) {
            case '"':
                json += "\\\"";
                break;
            case '\\':
                json += "\\\\";
                break;
            case '\n':
                json += "\\n";
                break;
            case '\r':
                json += "\\r";
                break;
            case '\t':
                json += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    json += escaped;
                } else {
                    json += static_cast<char>(c);
                }
        }
        ++i;
    }
    return json + "\"";
}

std::string jsonArray(const std::vector<std::string>& values) {
    std::string json = "[";
    for (std::size_t i = 0; i < values.size(); ++i) json += (i == 0 ? "" : ",") + values[i];
    return json + "]";
}

std::string jsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string json = "{";
    // Only the keys are escaped here; an empty list gives {}, and a repeated key is written twice.
    for (std::size_t i = 0; i < members.size(); ++i)
        json += (i == 0 ? "" : ",") + jsonText(members[i].first) + ":" + members[i].second;
    return json + "}";
}
