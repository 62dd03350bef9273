/*
 * Checks which byte strings count as valid UTF-8, and that escaping writes each stray byte as \x
 * with two capital hex digits while valid characters stay as they are.
 */
#include <gtest/gtest.h>

#include "core/io/Utf8.h"

using namespace qm::core;

TEST(Utf8, StrayBytesAreQuotedAndValidTextKept) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string escaped;
    } cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9", false, "caf\\xE9"},
        {"\xff", false, "\\xFF"},
        {"\xC3", false, "\\xC3"},                      // cut short
        {"\xC0\xAF", false, "\\xC0\\xAF"},              // overlong
        {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},     // a surrogate
        {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"a\xE2\x82z", false, "a\\xE2\\x82z"},
        {std::string("nul\0ok", 6), true, std::string("nul\0ok", 6)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.escaped;
        EXPECT_EQ(utf8Escaped(c.bytes), c.escaped);
        EXPECT_TRUE(isValidUtf8(utf8Escaped(c.bytes))) << c.escaped;
    }
    // The result is a byte offset, not a character count: a and b are bytes 0 and 1, the two-byte
    // character fills 2 and 3, so the stray byte is at 4.
    EXPECT_EQ(firstInvalidUtf8("ab\xC3\xA9\xFF"), 4u);
    EXPECT_EQ(firstInvalidUtf8("ok"), std::string_view::npos);
}
