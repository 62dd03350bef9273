// The script front end on texts no one would write on purpose: seeded mutations of every shipped
// example, and the inputs kept in tests/fixtures/lang-corpus (texts that once broke something).
// Each must be checked, completed and explained without a crash and with every range inside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/lang/FrontEndProbe.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte as stored, "\r\n" and invalid UTF-8 included. A file that can't be
// opened reads as empty text, which the example test rejects before it mutates anything.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The state moves on by a fixed step and each output is worked out from the state alone, so one
// seed gives the same mutations on every run and a failure can be repeated.
struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, so the sequence doesn't move on.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// Pieces a mutation may insert: the language's punctuation and words, extreme numbers, text in
// other scripts, and bytes that are not UTF-8.
const std::vector<std::string> kPieces = {
    "\"", "(", ")", "{", "}", "[", "]", ",", "..", "%", "=", "\n", "#", "//", "\"SPY\"", "when ", "param ",
    "rank by ", " in ", " per ", " of ", "scale out ", "universe ", "sma(", "rsi(", "members(\"", "series(\"",
    "weekly(", "bars_held", "1e308", "-0", "99999999999999999999", "0.", ".5", "9:30", "é", "—", "😀",
    "\xff", "\xc3", "\t", "\r\n", "strategy \"x\" {", "scan \"y\" {", "language 2\n",
};

// Makes one to four edits, each on the result of the one before. The caller's generator is
// advanced, so a new piece or a new case here changes the texts that follow in the run.
std::string mutate(std::string t, SplitMix64& rng) {
    const int edits = 1 + static_cast<int>(rng.below(4));
    for (int e = 0; e < edits; ++e) {
        // `at` may equal the size, which lets insertions land at the very end. An empty text gives
        // 0, so each case below has to cope with having no bytes.
        const size_t at = rng.below(t.size() + 1);
        switch (rng.below(6)) {
            case 0: t.erase(std::min(at, t.size()), 1 + rng.below(8)); break;
            case 1: if (!t.empty()) t.insert(at, 1, t[rng.below(t.size())]); break;
            // Swaps bytes, not characters, so a multi-byte character can be torn into invalid
            // UTF-8.
            case 2: if (at + 1 < t.size()) std::swap(t[at], t[at + 1]); break;
            case 3: t.insert(at, kPieces[rng.below(kPieces.size())]); break;
            case 4: {  // a line again
                // Finds the line that holds `at` and repeats it below itself. With "ab\ncd\n" and
                // at = 4, the newline at 2 gives b = 3 and end = 6, so "cd\n" goes in at 6. A last
                // line without a newline is doubled on the same line.
                size_t b = t.rfind('\n', at == 0 ? 0 : at - 1);
                b = b == std::string::npos ? 0 : b + 1;
                size_t end = t.find('\n', b);
                end = end == std::string::npos ? t.size() : end + 1;
                t.insert(end, t.substr(b, end - b));
                break;
            }
            default: t.resize(std::min(at, t.size())); break;
        }
    }
    return t;
}

std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && (extension.empty() || e.path().extension() == extension)) out.push_back(e.path());
    // Directory order is unspecified, and the example test runs one generator through all the
    // files, so the order decides which mutations a file gets.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(LangFrontEnd, HoldsOnMutationsOfEveryExample) {
    const auto examples = filesIn(fs::path(QM_SOURCE_DIR) / "resources" / "examples", ".qlm");
    ASSERT_GE(examples.size(), 5u);
    SplitMix64 rng{20241214};
    for (const auto& file : examples) {
        const std::string base = readAll(file);
        ASSERT_FALSE(base.empty()) << file;
        for (int i = 0; i < 600; ++i) {
            const std::string text = mutate(base, rng);
            // May point at the end of the text or into the middle of a character.
            const int64_t offset = static_cast<int64_t>(rng.below(text.size() + 1));
            std::string broken;
            try {
                broken = qm::test::probeFrontEnd(text, offset);
            } catch (const std::exception& e) {
                // An exception becomes an ordinary failure, so that the message below still shows
                // the text and offset that caused it.
                broken = std::string("threw: ") + e.what();
            }
            ASSERT_EQ(broken, "") << file.filename() << " mutation " << i << " at offset " << offset << ":\n" << text;
        }
    }
}

TEST(LangFrontEnd, HoldsOnTheKeptCorpus) {
    const auto corpus = filesIn(fs::path(QM_FIXTURES_DIR) / "lang-corpus", "");
    ASSERT_FALSE(corpus.empty());
    for (const auto& file : corpus) {
        const std::string text = readAll(file);
        // The start, the middle and the end; the middle may split a character, and for an empty
        // file all three are 0.
        for (int64_t offset : {int64_t(0), static_cast<int64_t>(text.size() / 2), static_cast<int64_t>(text.size())}) {
            std::string broken;
            try {
                broken = qm::test::probeFrontEnd(text, offset);
            } catch (const std::exception& e) {
                broken = std::string("threw: ") + e.what();
            }
            EXPECT_EQ(broken, "") << file.filename() << " at offset " << offset;
        }
    }
}
