// The help the engine serves (every reference topic, and the tables behind quick help, completions
// and the diagnostics' help) writes its apostrophes as the application's own sentences do: the
// typographic ’, never the straight ' ("can’t", "the run’s"). Code in the help keeps its quotes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lang/Docs.h"
#include "engine/lang/Reference.h"
#include "engine/lang/Words.h"
#include "support/StraightApostrophes.h"

using namespace qm::engine::lang;
using qm::core::DocBlock;
using qm::test::straightApostropheWords;

namespace {

// Gathers each text a person reads, with where it stands, and what the gathering found.
struct HelpTexts {
    // One entry for each faulty text, listing all the words found in it.
    std::vector<std::string> faults;
    int read = 0;
    // Counts texts with at least one ’, not the apostrophes themselves. The tests use it to show
    // that real prose was read, since a walk that reached nothing would also find no faults.
    int typographic = 0;

    // Both counts are taken before the search for faults, so a faulty text counts as read as well.
    void check(const std::string& where, std::string_view text) {
        ++read;
        // The ’ takes several bytes in UTF-8, so it is searched for as a string and not as a
        // single char.
        if (text.find("’") != std::string_view::npos) ++typographic;
        const auto words = straightApostropheWords(text);
        if (words.empty()) return;
        std::string fault = where + ": ";
        for (const auto& w : words) fault += "«" + w + "» ";
        // The excerpt is cut at 160 bytes, which keeps a long paragraph from flooding the report.
        faults.push_back(fault + "in: " + std::string(text.substr(0, 160)));
    }
    // Walks the blocks depth first and hands their prose to check(). Nested blocks keep the
    // `where` of their topic, so a fault deep in a list is reported under the topic's id.
    void blocks(const std::string& where, const std::vector<DocBlock>& list) {
        for (const auto& b : list) {
            // There is no default case: text in a block type added later goes unread until it gets
            // a case here.
            switch (b.type) {
            case DocBlock::Type::code: break;  // script text and commands, as typed
            case DocBlock::Type::heading:
            case DocBlock::Type::paragraph: check(where, b.text); break;
            case DocBlock::Type::list:
                // An item is itself a list of blocks, so this recurses, and code inside an item is
                // skipped like code at the top.
                for (const auto& item : b.items) blocks(where, item);
                break;
            case DocBlock::Type::table:
                for (const auto& h : b.header) check(where, h);
                for (const auto& row : b.rows)
                    for (const auto& cell : row) check(where, cell);
                break;
            }
        }
    }
    std::string report() const {
        std::string all;
        for (const auto& f : faults) all += f + "\n";
        return all;
    }
};

// The two tests below pass when straightApostropheWords finds nothing, so this one first pins down
// what it finds and what it leaves alone.
TEST(HelpWording, AStraightApostropheIsFoundInWordsButNotInCodeOrQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // An apostrophe counts inside a word ("can't") and at the end of one ("members'"), but not as
    // a pair of quotes around a word ('bars'), on its own, or within backticks. In the third case
    // the backticks end before "isn't", so that word is still found.
    const Case cases[] = {
        {"The run's threads can't be negative.", {"run's", "can't"}},
        {"How far x stands from the members' mean", {"members'"}},
        {"`{c}` isn't part of the language", {"isn't"}},
        {"The run’s threads can’t be negative.", {}},
        {"write `it's` as typed", {}},
        {"the word 'bars' and the letter 'x'", {}},
        {"a lone ' in a line", {}},
        {"AAPL's splits", {"AAPL's"}},
    };
    for (const auto& c : cases) EXPECT_EQ(straightApostropheWords(c.text), c.words) << c.text;
}

TEST(HelpWording, EveryReferenceTopicUsesTheTypographicApostrophe) {
    HelpTexts texts;
    const auto& topics = referenceTopics().topics;
    // An empty list of topics would leave the loop with nothing to fault.
    ASSERT_FALSE(topics.empty());
    for (const auto& topic : topics) {
        texts.check(topic.id + " (title)", topic.title);
        texts.blocks(topic.id, topic.blocks);
    }
    // Faults are gathered over all topics and reported together, so one run lists every text that
    // needs changing.
    EXPECT_TRUE(texts.faults.empty()) << texts.report();
    // The walk reached the prose: the manual's apostrophes are there to be read.
    EXPECT_GT(texts.typographic, 20) << "of " << texts.read << " texts";
}

TEST(HelpWording, TheTablesBehindQuickHelpAndTheDiagnosticsToo) {
    HelpTexts texts;
    for (const auto& d : diagnosticDocs()) {
        texts.check(std::string(d.code) + " title", d.title);
        texts.check(std::string(d.code) + " message", d.message);
    }
    for (const auto& s : statementDocs()) {
        const std::string at = "statement " + std::string(s.key);
        // The texts of one statement share a single `where`; the excerpt in the fault tells which
        // of them it is.
        texts.check(at, s.summary);
        texts.check(at, s.lineResults);
        texts.check(at, s.defaultText);
        for (const auto& f : s.forms) texts.check(at, f.what);
    }
    for (const auto& k : keywordDocs()) {
        const std::string at = "keyword " + std::string(k.word);
        texts.check(at, k.summary);
        for (const auto& f : k.forms) texts.check(at, f.what);
    }
    for (const auto& u : unitDocs()) texts.check("unit " + std::string(u.name), u.summary);
    for (const auto& f : functions()) {
        const std::string at = "function " + std::string(f.name);
        texts.check(at, f.help);
        texts.check(at, f.definition);
        texts.check(at, f.unitText);
    }
    for (const auto& s : seriesWords()) texts.check("series " + std::string(s.name), s.help);
    EXPECT_TRUE(texts.faults.empty()) << texts.report();
    // The count runs over all the tables above together, and the message gives it next to the
    // number of texts read.
    EXPECT_GT(texts.typographic, 20) << "of " << texts.read << " texts";
}

}  // namespace
