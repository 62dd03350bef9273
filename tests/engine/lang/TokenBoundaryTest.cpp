// The lexer's words and token boundaries against the table the editor's tokenizer is held to too.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/lang/Lexer.h"
#include "engine/lang/Words.h"

using namespace qm::engine::lang;

namespace {

// Holds the lexer and its word lists to one JSON fixture, which each test reads afresh. The first
// test compares the keyword, function and series names with it; the second lexes the text of each
// case and compares the coloured tokens. A missing or malformed fixture makes the parse throw,
// which fails the test.
nlohmann::json boundaryTable() {
    std::ifstream in(std::string(QM_FIXTURES_DIR) + "/lang-tokens/tokens.json");
    return nlohmann::json::parse(in);
}

// The editor colours words, numbers, strings, comments and operators; brackets, commas, line feeds
// and stray characters have no colour.
const char* colouredKind(Tok k) {
    switch (k) {
    case Tok::Word: return "word";
    case Tok::Number: case Tok::Percent: case Tok::Money: case Tok::Time: return "number";
    case Tok::String: return "string";
    case Tok::Comment: return "comment";
    case Tok::Plus: case Tok::Minus: case Tok::Star: case Tok::Slash: case Tok::Lt: case Tok::Le: case Tok::Gt:
    case Tok::Ge: case Tok::EqEq: case Tok::Eq: case Tok::Ne: case Tok::DotDot: return "operator";
    // A kind not listed above drops out of the comparison, so a new coloured kind must be added
    // here to be tested.
    default: return nullptr;
    }
}

std::vector<std::string> asStrings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(TokenBoundaries, WordTablesAreTheSharedOnes) {
    auto table = boundaryTable();
    // Vectors compare element by element, so the fixture must hold the words in the same order
    // too.
    EXPECT_EQ(asStrings(keywords()), table["keywords"].get<std::vector<std::string>>());
    std::vector<std::string_view> fnNames, seriesNames;
    for (const auto& f : functions()) fnNames.push_back(f.name);
    for (const auto& s : seriesWords()) seriesNames.push_back(s.name);
    EXPECT_EQ(asStrings(fnNames), table["functions"].get<std::vector<std::string>>());
    EXPECT_EQ(asStrings(seriesNames), table["series"].get<std::vector<std::string>>());
}

TEST(TokenBoundaries, LexerCutsWhereTheTableSays) {
    auto table = boundaryTable();
    // Without this an empty list of cases would pass, as the loop would compare nothing.
    ASSERT_GT(table["cases"].size(), 20u);
    for (const auto& c : table["cases"]) {
        const std::string text = c["text"];
        nlohmann::json got = nlohmann::json::array();
        // `end` is one past the token's last byte: a token from 4 to 9 is the five bytes 4 to 8.
        for (const Token& t : lex(text).tokens)
            if (const char* kind = colouredKind(t.kind))
                got.push_back({kind, t.start, t.end, text.substr(t.start, t.end - t.start)});
        EXPECT_EQ(got, c["tokens"]) << "text: " << text;
    }
}
