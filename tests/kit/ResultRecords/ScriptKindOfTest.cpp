/*
 * Checks how a script's text is told to be a strategy, a scan or neither, from the first word that
 * isn't skipped.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/Results/ScriptKindOf.h"

using qm::core::ScriptKind;
using qm::kit::scriptKindOf;

TEST(ScriptKindOf, TheFirstDecidingLineDecides) {
    struct Case {
        std::string text;
        std::optional<ScriptKind> kind;
    };
    // Blank lines, comments and a line starting with the word language are passed over. The first
    // other word decides, so "Scan x" gives nothing although a scan line follows. A lone carriage
    // return, a form feed, U+0085 and U+2028 end a line too, and Unicode spaces may lead one.
    const Case cases[] = {
        {"", std::nullopt},
        {"\n\n\r\n", std::nullopt},
        {"strategy trend", ScriptKind::strategy},
        {"\n   \n// a comment\n  scan breakouts // the daily list\n", ScriptKind::scan},
        {"language 1\nstrategy x", ScriptKind::strategy},
        {"language\n\nscan", ScriptKind::scan},
        {"Scan x\nscan y", std::nullopt},
        {"universe all\nscan y", std::nullopt},
        {"scan// comment", ScriptKind::scan},
        {"// scan\nstrategy s", ScriptKind::strategy},
        {"\"//\" scan", std::nullopt},
        {"\tstrategy\tx", ScriptKind::strategy},
        {"language 1\rscan x", ScriptKind::scan},
        {"language 1\x0B" "scan x", ScriptKind::scan},
        {"language 1\x0C" "scan x", ScriptKind::scan},
        {"language 1\xC2\x85scan x", ScriptKind::scan},
        {"language 1\xE2\x80\xA8scan x", ScriptKind::scan},
        {"language 1\xE2\x80\xA9scan x", ScriptKind::scan},
        {"\xC2\xA0\xE2\x80\x83scan x", ScriptKind::scan},
        {"languages 1\nscan x", std::nullopt},
        {"strategyx", std::nullopt},
        {"// only comments\n   // and more", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scriptKindOf(c.text), c.kind) << c.text;
}
