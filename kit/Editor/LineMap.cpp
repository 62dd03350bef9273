#include "kit/Editor/LineMap.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace qm::kit {

std::vector<QString> LineMap::comparedLines(const QString& text) {
    std::vector<QString> out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (true) {
        qsizetype end = text.indexOf(u'\n', start);
        qsizetype stop = end < 0 ? n : end;
        qsizetype e = stop;
        while (e > start && (text.at(e - 1) == u' ' || text.at(e - 1) == u'\t' || text.at(e - 1) == u'\r')) --e;
        QString line = text.mid(start, e - start);
        bool ascii = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (!ascii) line = line.normalized(QString::NormalizationForm_C);
        out.push_back(std::move(line));
        if (end < 0) break;
        start = end + 1;
    }
    return out;
}

std::map<int64_t, int64_t> LineMap::plainMatch(const std::vector<int>& a, const std::vector<int>& b) {
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> L(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            L[i][j] = a[i] == b[j] ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
    std::map<int64_t, int64_t> kept;
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            kept[static_cast<int64_t>(i + 1)] = static_cast<int64_t>(j + 1);
            ++i, ++j;
        } else if (L[i + 1][j] < L[i][j + 1]) {
            ++j;
        } else {
            ++i;
        }
    }
    return kept;
}

// The walk needs, at each cell it visits, two neighbours of the suffix table. The rows are computed
// from the bottom up; only every k-th row is kept, and the k rows of the band the walk is in are
// computed again from the kept row below it. Memory: about 2·√n rows instead of n.
std::map<int64_t, int64_t> LineMap::boundedMatch(const std::vector<int>& a, const std::vector<int>& b) {
    const size_t n = a.size(), m = b.size();
    std::map<int64_t, int64_t> kept;
    if (n == 0 || m == 0) return kept;
    const size_t k = std::max<size_t>(1, static_cast<size_t>(std::sqrt(static_cast<double>(n))));
    auto nextRow = [&](size_t i, const std::vector<int32_t>& below, std::vector<int32_t>& row) {
        row[m] = 0;
        for (size_t j = m; j-- > 0;)
            row[j] = a[i] == b[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    };
    // Kept rows: row r·k for every r, and row n.
    std::vector<std::vector<int32_t>> checkpoints((n + k - 1) / k + 1);
    {
        std::vector<int32_t> below(m + 1, 0), row(m + 1, 0);
        checkpoints[n / k + (n % k ? 1 : 0)] = below;  // row n
        for (size_t i = n; i-- > 0;) {
            nextRow(i, below, row);
            std::swap(below, row);
            if (i % k == 0) checkpoints[i / k] = below;
        }
    }
    std::vector<std::vector<int32_t>> band(k + 1, std::vector<int32_t>(m + 1, 0));
    size_t bandStart = SIZE_MAX;
    // Rows s … min(n, s + k) of the band holding row i, so that rows i and i + 1 are both in it.
    auto ensureBand = [&](size_t i) {
        size_t s = (i / k) * k;
        if (s == bandStart) return s;
        size_t e = std::min(n, s + k);
        band[e - s] = e == n ? checkpoints.back() : checkpoints[e / k];
        for (size_t r = e; r-- > s;) nextRow(r, band[r + 1 - s], band[r - s]);
        bandStart = s;
        return s;
    };
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            kept[static_cast<int64_t>(i + 1)] = static_cast<int64_t>(j + 1);
            ++i, ++j;
            continue;
        }
        size_t s = ensureBand(i);
        if (band[i + 1 - s][j] < band[i - s][j + 1]) ++j; else ++i;
    }
    return kept;
}

LineMap::LineMap(const QString& oldText, const QString& newText) {
    std::vector<QString> oldLines = comparedLines(oldText), newLines = comparedLines(newText);
    oldCount = static_cast<int64_t>(oldLines.size());
    newCount = static_cast<int64_t>(newLines.size());
    QHash<QString, int> ids;
    auto idsOf = [&](const std::vector<QString>& lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (const QString& l : lines) {
            auto it = ids.find(l);
            if (it == ids.end()) it = ids.insert(l, static_cast<int>(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    std::vector<int> a = idsOf(oldLines), b = idsOf(newLines);
    size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    for (size_t p = 0; p < prefix; ++p) kept[static_cast<int64_t>(p + 1)] = static_cast<int64_t>(p + 1);
    std::vector<int> midA(a.begin() + static_cast<ptrdiff_t>(prefix), a.end() - static_cast<ptrdiff_t>(suffix));
    std::vector<int> midB(b.begin() + static_cast<ptrdiff_t>(prefix), b.end() - static_cast<ptrdiff_t>(suffix));
    for (auto [o, nw] : boundedMatch(midA, midB))
        kept[o + static_cast<int64_t>(prefix)] = nw + static_cast<int64_t>(prefix);
    for (size_t s = 0; s < suffix; ++s)
        kept[oldCount - static_cast<int64_t>(s)] = newCount - static_cast<int64_t>(s);
}

std::optional<LinePlace> LineMap::place(int64_t first, int64_t last) const {
    if (first < 1 || last > oldCount) return std::nullopt;
    if (auto it = kept.find(first); it != kept.end()) {
        bool changed = false;
        for (int64_t l = first; l <= last && !changed; ++l) changed = !kept.contains(l);
        return LinePlace{it->second, changed};
    }
    int64_t estimate = first;
    auto after = kept.upper_bound(first);
    if (after != kept.begin()) {
        auto before = std::prev(after);
        if (before->first < first) estimate = before->second + (first - before->first);
    }
    int64_t bound = after == kept.end() ? newCount + 1 : after->second;
    if (estimate < bound && estimate <= newCount) return LinePlace{estimate, true};
    return std::nullopt;
}

}  // namespace qm::kit
