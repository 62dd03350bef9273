/*
 * Walks both names in step over case-folded code points, taking a run of digits on each side as
 * one number. The original bytes decide only when the folded names tie.
 */
#include "kit/Model/LocalizedOrder.h"

#include <QList>
#include <QString>

namespace qm::kit {

namespace {
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
}  // namespace

int localizedStandardCompare(std::string_view a, std::string_view b) {
    const auto ua = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())).toCaseFolded().toUcs4();
    const auto ub = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())).toCaseFolded().toUcs4();
    qsizetype i = 0, j = 0;
    while (i < ua.size() && j < ub.size()) {
        if (isDigit(ua[i]) && isDigit(ub[j])) {
            qsizetype ei = i, ej = j;
            while (ei < ua.size() && isDigit(ua[ei])) ++ei;
            while (ej < ub.size() && isDigit(ub[ej])) ++ej;
            qsizetype si = i, sj = j;
            while (si + 1 < ei && ua[si] == '0') ++si;  // leading zeros don't change the value
            while (sj + 1 < ej && ub[sj] == '0') ++sj;
            // With leading zeros skipped, the longer run is the larger number, so no conversion
            // can overflow: "file10" against "file9" is 2 digits against 1 and gives 1.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k)
                if (ua[si + k] != ub[sj + k]) return ua[si + k] < ub[sj + k] ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ua[i] != ub[j]) return ua[i] < ub[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < ua.size()) return 1;
    if (j < ub.size()) return -1;
    // "File1" and "file01" tie up to here; 'F' is the smaller byte, so the result is -1.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace qm::kit
