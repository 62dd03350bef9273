#pragma once
// Which lines of a run's copy of a script correspond to which lines of the current text: a longest
// common subsequence of their lines (trailing blanks ignored), so that a statement's figures stand
// beside the line where it is today, flagged when its text has changed.
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qm::kit {

struct LinePlace {
    int64_t line = 0;  // one-based, in the new text
    bool changed = false;
    friend bool operator==(const LinePlace&, const LinePlace&) = default;
};

class LineMap {
public:
    LineMap() = default;
    LineMap(const QString& oldText, const QString& newText);

    // The statement of old lines first … last (one-based), placed in the new text.
    std::optional<LinePlace> place(int64_t first, int64_t last) const;

    std::map<int64_t, int64_t> kept;  // old line → new line, both one-based
    int64_t oldCount = 0;
    int64_t newCount = 0;

    friend bool operator==(const LineMap&, const LineMap&) = default;

    // The lines as the map compares them: split at line feeds, trailing spaces, tabs and carriage
    // returns dropped, canonically equivalent texts made equal.
    static std::vector<QString> comparedLines(const QString& text);
    // The matching of two line lists by the map's rules on the whole table, kept for checking the
    // bounded method against; its memory grows with the product of the two lengths.
    static std::map<int64_t, int64_t> plainMatch(const std::vector<int>& a, const std::vector<int>& b);
    // The same matching in bounded memory.
    static std::map<int64_t, int64_t> boundedMatch(const std::vector<int>& a, const std::vector<int>& b);
};

}  // namespace qm::kit
