/*
 * Checks the conversions between UTF-8 and UTF-16, the lower-casing and the size texts against
 * fixed inputs and results. The conversions are held to three rules: valid text survives both
 * ways, an embedded null ends the text, and broken input becomes U+FFFD instead of failing.
 * Lower-casing must leave letters beyond ASCII and the length of the text unchanged.
 */
#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

TEST(TextConversion, RoundTripsNonAscii) {
    const std::string samples[] = {"", "plain", "Modèles", "日本", "tag-é 日本", "emoji \xF0\x9F\x98\x80 end"};
    for (const std::string& text : samples) {
        SCOPED_TRACE(text);
        EXPECT_EQ(wideToUtf8(utf8ToWide(text)), text);
    }
    EXPECT_EQ(utf8ToWide("日本"), u"日本");
    // A character beyond U+FFFF takes two UTF-16 units, a surrogate pair.
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
}

TEST(TextConversion, ResultHoldsNoTerminator) {
    const std::u16string abc = utf8ToWide("abc");
    EXPECT_EQ(abc.size(), 3u);
    // A terminator counted into the result would make it four units long, and this search would
    // fail.
    EXPECT_EQ(std::u16string(u"xxabcxx").find(abc), 2u);
    EXPECT_EQ(std::u16string(u"xxabc").find(abc), 2u);
}

TEST(TextConversion, StopsAtEmbeddedNull) {
    // The explicit length 5 puts the null inside the string; without it the constructor would stop
    // there itself.
    EXPECT_EQ(wideToUtf8(std::u16string(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(utf8ToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(cstrToWide(nullptr), u"");
    EXPECT_EQ(cstrToWide("é"), u"é");
}

// Surrogates without a partner each become one U+FFFD, bytes EF BF BD. In UTF-8 a sequence that
// starts validly and breaks off is replaced once, as E6 97 is, while bytes that cannot belong
// together are replaced singly: A0 may not follow ED, so that case gives three.
TEST(TextConversion, ReplacesBrokenInput) {
    const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(wideToUtf8(lone),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    struct {
        const char* bytes;
        std::u16string wide;
    } cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xC3", u"\uFFFD"},                                // truncated at the end
        {"\xE6\x97z", u"\uFFFDz"},                          // truncated three-byte sequence is one replacement
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xF0\x9F\x98", u"\uFFFD"},                        // four-byte sequence cut at the end
        {"\xC3\xA9\xFFok", u"\u00E9\uFFFDok"},
    };
#ifdef _WIN32
    // Windows' MultiByteToWideChar replaces each maximal ill-formed part once, as
    // Unicode recommends; Wine 8's replaces some sequences byte by byte.
    if (runningUnderWine()) GTEST_SKIP() << "Wine's MultiByteToWideChar replaces broken input differently";
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(utf8ToWide(c.bytes), c.wide);
    }
}

TEST(TextConversion, LowerCasesAsciiOnly) {
    EXPECT_EQ(toLower("CUBE.STL"), "cube.stl");
    const std::string accented = "\xC3\x89T\xC3\x89";  // ÉTÉ
    EXPECT_EQ(toLower(accented), "\xC3\x89t\xC3\x89");
    EXPECT_EQ(toLower(accented).size(), accented.size());
    EXPECT_EQ(toLowerWide(u"ÉTÉ Models"), u"ÉtÉ models");
    EXPECT_EQ(toLowerWide(u"ÉTÉ").size(), 3u);
}

// Rounding can move a size up a unit: 999,949 is 999.9 kB, but 999,960 would round to 1000.0 kB
// and reads 1.0 MB. Below 1,000 the count stands alone, and the largest 64-bit value must not
// overflow.
TEST(TextConversion, SizesReadAsPeopleReadThem) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1.0 kB (1,000 bytes)"},
        {12403114, "12.4 MB (12,403,114 bytes)"},
        {999949, "999.9 kB (999,949 bytes)"},
        {999960, "1.0 MB (999,960 bytes)"},
        {3221225472, "3.2 GB (3,221,225,472 bytes)"},
        {18446744073709551615ull, "18.4 EB (18,446,744,073,709,551,615 bytes)"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byteSizeText(bytes), text) << bytes;
    EXPECT_EQ(withThousands(1234), "1,234");
    EXPECT_EQ(withThousands(123), "123");
}
