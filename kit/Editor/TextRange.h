#pragma once
// A range of a script's text in UTF-16 code units, the unit of the text view.
#include <QtGlobal>
#include <algorithm>

namespace qm::kit {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool contains(qsizetype p) const { return p >= location && p < end(); }
    // The overlap of two ranges; empty (length 0) when they do not meet.
    TextRange intersected(const TextRange& o) const {
        qsizetype s = std::max(location, o.location), e = std::min(end(), o.end());
        return e > s ? TextRange{s, e - s} : TextRange{s, 0};
    }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

}  // namespace qm::kit
