// Emphasis in the completion list and the call tip.
#include <gtest/gtest.h>

#include "EditorPrint.h"
#include "kit/Editor/AssistText.h"

using namespace qm;
using namespace qm::kit;

namespace {

// The first argument is fixed at 0 to 1, while `start` and `end` place the second, so a test can
// hand over offsets that don't fit the usage text.
core::CallTip tip(std::string usage, int64_t active, int64_t start, int64_t end) {
    core::CallTip t;
    t.usage = std::move(usage);
    t.args = {core::CallArgument{"x", "a series", 0, 1}, core::CallArgument{"n", "a whole number", start, end}};
    t.active = active;
    return t;
}

}  // namespace

TEST(AssistText, BoldPrefix) {
    EXPECT_EQ(AssistText::boldPrefixLength("SMA", "sm"), 2);
    EXPECT_EQ(AssistText::boldPrefixLength("sma", "SM"), 2);
    EXPECT_EQ(AssistText::boldPrefixLength("sma", ""), 0);
    EXPECT_EQ(AssistText::boldPrefixLength("ema", "sm"), 0);
    // The letter and its combining accent are two UTF-16 units, so one visible letter gives a
    // length of 2.
    EXPECT_EQ(AssistText::boldPrefixLength(QString::fromUtf8("e\u0301tat"), QString::fromUtf8("e\u0301")), 2);
}

TEST(AssistText, CallTipEmphasis) {
    auto ok = AssistText::callTip(tip("sma(x, n)", 1, 7, 8));
    EXPECT_EQ(ok.bold, (TextRange{7, 1}));
    EXPECT_EQ(ok.argument, "n: a whole number");
    // Characters beyond ASCII before the argument: still exactly its characters.
    auto wide = AssistText::callTip(tip("\u00e9ma(x, n)", 1, 8, 9));
    // The accented letter takes two bytes but one UTF-16 unit, so bytes 8 to 9 become location 7,
    // length 1.
    EXPECT_EQ(wide.bold, (TextRange{7, 1}));
    // Reversed, negative and past the nine-byte text: each loses the bold but keeps the usage.
    for (auto [start, end] : std::vector<std::pair<int64_t, int64_t>>{{8, 7}, {-1, 2}, {7, 40}}) {
        auto bad = AssistText::callTip(tip("sma(x, n)", 1, start, end));
        EXPECT_EQ(bad.bold, std::nullopt) << start << ".." << end;
        EXPECT_EQ(bad.usage, "sma(x, n)");
    }
    // Index 5 is beyond the two arguments, so there is nothing to embolden or describe.
    auto none = AssistText::callTip(tip("sma(x, n)", 5, 7, 8));
    EXPECT_EQ(none.bold, std::nullopt);
    EXPECT_TRUE(none.argument.isEmpty());
}
