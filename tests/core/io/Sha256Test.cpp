// SHA-256 against the standard's test vectors, whole and fed in pieces, and the length-prefixed
// text that keeps adjacent texts from running together.
#include <gtest/gtest.h>

#include <string>

#include "core/io/Sha256.h"

using qm::core::Sha256;
using qm::core::sha256Hex;

TEST(Sha256, StandardVectors) {
    struct Case {
        std::string text, hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.text), c.hex) << c.text;
        // The same bytes fed one at a time.
        Sha256 h;
        for (char ch : c.text) h.bytes(&ch, 1);
        EXPECT_EQ(h.hex(), c.hex) << c.text;
    }
}

TEST(Sha256, TextsAreLengthPrefixed) {
    Sha256 a, b;
    a.text("ab");
    a.text("c");
    b.text("a");
    b.text("bc");
    EXPECT_NE(a.hex(), b.hex());
}
