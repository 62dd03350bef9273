/*
 * Matches the lines of an old text to those of a new one and uses the result to place old
 * statements in the new text. The constructor trims and splits both texts, pairs the equal lines
 * at both ends, numbers the distinct lines between them and passes those numbers to boundedMatch.
 * The pairs end up in kept, which place reads. plainMatch computes the same matching on a full
 * table, so the two must break ties alike.
 */
#include "kit/Editor/LineMap.h"

#include <QHash>
#include <deque>
#include <algorithm>
#include <cmath>

namespace qm::kit {

// Text without a line feed, even empty text, gives one line, and a final line feed gives an empty
// last line. mapLinesOf splits and trims by the same rules, so a change here belongs there too.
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
        // ASCII text is already in normalization form C, so only other lines pay for the
        // conversion.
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
    // L[i][j] is the length of the longest common subsequence of a from i on and b from j on. The
    // extra row and column of zeros stand for an exhausted list.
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
    // For n = 10 this gives k = 3: rows 0, 3, 6, 9 and 10 are kept, and a band holds at most four
    // rows.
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
            // After the swap, below is row i and the other buffer is scratch that nextRow
            // overwrites completely.
            std::swap(below, row);
            if (i % k == 0) checkpoints[i / k] = below;
        }
    }
    std::vector<std::vector<int32_t>> band(k + 1, std::vector<int32_t>(m + 1, 0));
    size_t bandStart = SIZE_MAX;
    // Rows s … min(n, s + k) of the band holding row i, so that rows i and i + 1 are both in it.
    auto ensureBand = [&](size_t i) {
        size_t s = (i / k) * k;
        // i never decreases in the walk, so each band is filled at most once and the rows are
        // computed about twice in all.
        if (s == bandStart) return s;
        size_t e = std::min(n, s + k);
        // Row n sits last even when n is no multiple of k. With n = 10 and k = 3 the last band
        // starts at 9 and e / k would pick row 9 instead of row 10.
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
        // The comparison must stay strict, as in plainMatch, or ties would give a different
        // matching.
        if (band[i + 1 - s][j] < band[i - s][j + 1]) ++j; else ++i;
    }
    return kept;
}

namespace {

// A line as the map compares it: trailing spaces, tabs and carriage returns dropped.
struct MapLine {
    QStringView text;
    bool ascii = true;
};

// The returned views point into text, which must stay alive and unchanged while they are used.
std::vector<MapLine> mapLinesOf(const QString& text) {
    std::vector<MapLine> out;
    const qsizetype n = text.size();
    const QChar* d = text.constData();
    qsizetype start = 0;
    while (true) {
        qsizetype end = start;
        bool ascii = true;
        while (end < n && d[end] != u'\n') {
            ascii = ascii && d[end].unicode() < 0x80;
            ++end;
        }
        qsizetype e = end;
        while (e > start && (d[e - 1] == u' ' || d[e - 1] == u'\t' || d[e - 1] == u'\r')) --e;
        out.push_back({QStringView(d + start, e - start), ascii});
        if (end >= n) break;
        start = end + 1;
    }
    return out;
}

// Canonically equivalent texts are equal.
bool sameMapLine(const MapLine& a, const MapLine& b) {
    // Both must be ASCII for the shortcut: the Kelvin sign, for one, normalizes to a plain K.
    if (a.ascii && b.ascii) return a.text == b.text;
    return a.text.toString().normalized(QString::NormalizationForm_C) ==
           b.text.toString().normalized(QString::NormalizationForm_C);
}

}  // namespace

LineMap::LineMap(const QString& oldText, const QString& newText) {
    const std::vector<MapLine> oldLines = mapLinesOf(oldText), newLines = mapLinesOf(newText);
    oldCount = static_cast<int64_t>(oldLines.size());
    newCount = static_cast<int64_t>(newLines.size());
    // Equal first and last lines always match each other; only the lines between go to the table.
    size_t prefix = 0;
    while (prefix < oldLines.size() && prefix < newLines.size() && sameMapLine(oldLines[prefix], newLines[prefix]))
        ++prefix;
    size_t suffix = 0;
    // The limits keep a line from counting in both prefix and suffix. Old "a" against new "a", "a"
    // has prefix 1 and therefore suffix 0.
    while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix &&
           sameMapLine(oldLines[oldLines.size() - 1 - suffix], newLines[newLines.size() - 1 - suffix]))
        ++suffix;
    QHash<QStringView, int> ids;
    // Owns the normalized strings that views in ids point to, so it must live as long as ids is
    // used.
    std::deque<QString> store;
    auto idsOf = [&](const std::vector<MapLine>& lines) {
        std::vector<int> out;
        for (size_t i = prefix; i < lines.size() - suffix; ++i) {
            QStringView line = lines[i].text;
            if (!lines[i].ascii) {
                store.push_back(line.toString().normalized(QString::NormalizationForm_C));
                line = store.back();
            }
            auto it = ids.find(line);
            // Each new line gets the next number. Both texts share ids, so equal lines get equal
            // numbers across them.
            if (it == ids.end()) it = ids.insert(line, static_cast<int>(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int> midA = idsOf(oldLines), midB = idsOf(newLines);
    for (size_t p = 0; p < prefix; ++p) kept[static_cast<int64_t>(p + 1)] = static_cast<int64_t>(p + 1);
    // boundedMatch counts from one within the middle part; adding prefix gives line numbers of the
    // whole texts.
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
