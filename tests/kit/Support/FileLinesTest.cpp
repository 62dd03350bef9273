// Reading chosen lines of a text file.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/Support/FileLines.h"
#include "tests/support/ScratchDir.h"

using namespace qm::kit;

namespace {

class Lines : public ::testing::Test {
protected:
    qm::test::ScratchDir dir{"filelines"};
    std::filesystem::path write(const std::string& bytes) {
        auto path = dir.path() / "bars.csv";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

using Found = std::map<int, std::string>;

TEST_F(Lines, CasesOfAskedLines) {
    struct Case {
        std::string bytes;
        std::set<int> asked;
        Found expected;
    };
    const std::vector<Case> cases = {
        {"a\nb\nc\n", {1, 3}, {{1, "a"}, {3, "c"}}},
        {"a\nb\nc\n", {5}, {}},
        {"a\nb\nc", {3}, {{3, "c"}}},                       // last line without a line feed
        {"h,d\r\nx,y\r\n", {1, 2}, {{1, "h,d"}, {2, "x,y"}}},  // CRLF lines come back clean
        {"a\rb\nc\n", {1}, {{1, "a\rb"}}},                  // a lone CR inside a line stays
        {"a\n\nc\n", {2}, {{2, ""}}},                       // an empty line is an empty text
        {"a\nb\nc\n", {0, 3}, {{3, "c"}}},
        {"a\xff" "b\n", {1}, {{1, "a\xEF\xBF\xBD" "b"}}},   // invalid UTF-8 becomes U+FFFD
        {"", {1}, {}},
    };
    for (const auto& c : cases) {
        auto got = FileLines::read(write(c.bytes), c.asked);
        ASSERT_TRUE(got.has_value()) << c.bytes;
        EXPECT_EQ(*got, c.expected) << c.bytes;
    }
}

TEST_F(Lines, NothingSensibleAskedOrNoFileGivesNothing) {
    auto path = write("a\nb\n");
    EXPECT_EQ(FileLines::read(path, {}), std::nullopt);
    EXPECT_EQ(FileLines::read(path, {0, -2}), std::nullopt);
    EXPECT_EQ(FileLines::read(dir.path() / "missing.csv", {1}), std::nullopt);
}

TEST_F(Lines, LinesAcrossChunkBoundariesAreJoinedWhole) {
    // A wanted line longer than a chunk, and a short line whose bytes straddle the chunk border.
    const std::string longLine(FileLines::chunkSize * 2 + 17, 'x');
    std::string skipped(FileLines::chunkSize - 3, 'y');
    const std::string bytes = "head\n" + longLine + "\n" + skipped + "\nstraddles\nend";
    auto got = FileLines::read(write(bytes), {1, 2, 4, 5});
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[1], "head");
    EXPECT_EQ((*got)[2], longLine);
    EXPECT_EQ((*got)[4], "straddles");
    EXPECT_EQ((*got)[5], "end");
    EXPECT_FALSE(got->contains(3));
}

TEST_F(Lines, ReadingStopsAfterTheLastWantedLine) {
    // Line 3 is followed by bytes that would be a wanted line 4 if reading went on.
    auto got = FileLines::read(write("a\nb\nc\nd\n"), {1, 3});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 2u);
    // A line feed right at the end of a full chunk ends the last wanted line there.
    std::string first(FileLines::chunkSize - 1, 'q');
    auto edge = FileLines::read(write(first + "\nrest"), {1});
    ASSERT_TRUE(edge);
    EXPECT_EQ((*edge)[1], first);
}

}  // namespace
