// Text conversions: valid UTF-8 survives the round trip through UTF-16
// exactly; anything else is replaced, never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/TextConversion.h"

namespace {

// The bytes up to the first zero, which is all the conversion looks at.
std::string untilNull(const std::string& bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

bool isValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        int n = 0;
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3;
        else
            return false;
        if (i + n >= s.size()) return false;
        for (int k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        if (n >= 2) {
            const unsigned char d = s[i + 1];
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
                (c == 0xF4 && d > 0x8F))
                return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = utf8ToWide(bytes);
    const std::string back = wideToUtf8(wide);
    if (isValidUtf8(untilNull(bytes)) && back != untilNull(bytes)) std::abort();
    if (utf8ToWide(back) != wide) std::abort();  // after one pass the text is valid

    // The same bytes read as UTF-16 units: unpaired surrogates are replaced.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::string narrow = wideToUtf8(units);
    if (wideToUtf8(utf8ToWide(narrow)) != narrow) std::abort();
    if (toLower(bytes).size() != bytes.size() || toLowerWide(units).size() != units.size()) std::abort();
    return 0;
}
