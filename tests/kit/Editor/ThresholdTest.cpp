// The bounds a script puts on its names by simple comparisons.
#include <gtest/gtest.h>

#include <cmath>

#include "EditorPrint.h"
#include "kit/Editor/LineCells.h"

using namespace qm::kit;

namespace {

// "below 5", "above len" or "none".
std::string bound(const char* name, const char* text) {
    // The name is read as Latin-1 but the text as UTF-8, so the rows can have accented script text
    // but only plain names.
    auto t = LineCells::threshold(QString::fromLatin1(name), QString::fromUtf8(text));
    if (!t) return "none";
    std::string side = t->side == Threshold::Side::below ? "below " : "above ";
    // A bound is either a number or another name; a name is printed as it stands, even if the text
    // never declares it.
    if (const double* v = std::get_if<double>(&t->bound)) return side + QString::number(*v).toStdString();
    return side + std::get<Threshold::Param>(t->bound).name.toStdString();
}

}  // namespace

// Comparisons in statements such as filter, enter and add outrank those in plain assignments.
// Within the rank that counts, repeats of the same bound agree, while a different number or side
// gives none: enter with 3 and add with 4 cancel out, and the 9 in an assignment doesn't step in.
TEST(Thresholds, ReadsSimpleComparisons) {
    struct Case {
        const char* name;
        const char* text;
        std::string want;
    };
    // The side is seen from the name, so "30 > r" reads as below 30. The name and its bound must
    // stand alone: a sign, percent, call, index or arithmetic beside them gives none. An open
    // bracket carries its statement on to the following lines, so "r < 3" on the line after
    // "filter (" still belongs to the filter.
    const std::vector<Case> cases = {
        {"x", "", "none"},
        {"x", "// x < 3\n", "none"},
        {"r", "filter r < 30", "below 30"},
        {"r", "filter r >= 2.5", "above 2.5"},
        {"r", "enter when 30 > r", "below 30"},
        {"a", "enter when a < b", "below b"},
        {"b", "enter when a < b", "above a"},
        {"r", "enter when r > -1", "none"},
        {"r", "enter when r > 5%", "none"},
        {"r", "enter when r > sma(close, 3)", "none"},
        {"r", "enter when r > close[1]", "none"},
        {"r", "enter when 2 * r < 3", "none"},
        {"r", "enter when (r < 3)", "below 3"},
        {"r", "enter when r == 3\nexit when r != 3", "none"},
        {"r", "x = r < 3\ny = r < 3", "below 3"},
        {"r", "x = r < 3\ny = r < 4\nz = r < 3", "none"},
        {"r", "x = r < 3\ny = r > 3", "none"},
        {"r", "enter when r < 3\nadd when r < 4\nx = r < 9", "none"},
        {"r", "enter when r < 3\nx = r < 9\ny = r > 1", "below 3"},
        {"r", "x = max(1,\n  r < 3)\nenter when r > 7", "above 7"},
        {"r", "enter when all(\n  r < 3,\nenter r > 9)", "none"},
        {"r", "filter (\n  r < 3)\nx = r > 50", "below 3"},
        {"r", "filter r < 3 // r > 7", "below 3"},
        {"r", "filter r < \"a // b\" r > 7", "none"},
        {"r", "filter r < inf", "below inf"},
        {"r", "filter r < len", "below len"},
        {"r", "filter r < nan\nfilter r < nan", "none"},
        {"r", "filter r < 0,5", "below 0"},
        {"r", "x = max(1,\nenter r < 3)\nx = r > 7", "none"},
        // The gate and the brackets of lines without comparisons carry over to the lines after.
        {"r", "enter when all(\n  x,\n  r < 3)\nx = r > 9", "below 3"},
        {"r", "enter when all(\n  x))\nx = r > 9\n", "above 9"},
        {"r", "  filter (\xc3\xa9t\xc3\xa9,\n r < 3)\nx = r > 50", "below 3"},
        {"r", "filter (e\xcc\x81,\n r < 3)\nx = r > 50", "below 3"},
        {"r", "_enter (\n r < 3)\nx = r > 50", "none"},
        {"r", "x = (\nfilter r < 3)\ny = r > 50", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(bound(c.name, c.text), c.want) << c.text;
    // Kept out of the table because bound() would turn the two UTF-8 bytes of é in the name into
    // two characters.
    EXPECT_EQ(LineCells::threshold(QString::fromUtf8("caf\u00e9"), QString::fromUtf8("filter caf\u00e9 > 1"))->side,
              Threshold::Side::above);
}
