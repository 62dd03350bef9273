/*
 * Matches typed words against titles and details and orders the candidates by score. The query is
 * cut at white space, and a candidate stays only if each word's characters appear in order,
 * ignoring case, in its title or its detail. Texts are first split into user-perceived characters,
 * then matchChars looks for the best-scoring alignment of one word, and rank adds up the words'
 * scores.
 */
#include "kit/Editor/OpenQuickly.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace qm::kit::OpenQuickly {

namespace {

// Marks a cell no alignment reaches. It is half the int64 minimum, so taking a small penalty from
// it cannot overflow.
constexpr int64_t kUnreachable = -4611686018427387904LL;

// One user-perceived character: its text, its lower-cased text and the properties of its first
// scalar.
struct QuickChar {
    QString text;
    QString lower;
    char32_t scalar = 0;
};

std::vector<QuickChar> quickChars(const QString& s) {
    std::vector<QuickChar> out;
    auto add = [&](QStringView piece) {
        char32_t c = piece[0].unicode();
        if (piece.size() >= 2 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate())
            c = QChar::surrogateToUcs4(piece[0], piece[1]);
        out.push_back({piece.toString(), piece.toString().toLower(), c});
    };
    // Below U+0300 there are no combining marks or surrogates, so each code unit is taken as one
    // character without the boundary search.
    if (std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x300; })) {
        out.reserve(static_cast<size_t>(s.size()));
        for (qsizetype i = 0; i < s.size(); ++i) add(QStringView(s).mid(i, 1));
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    while (start < s.size()) {
        finder.setPosition(start);
        qsizetype next = finder.toNextBoundary();
        // toNextBoundary gives -1 when there is none; advancing by one unit keeps the loop from
        // running forever.
        if (next <= start) next = start + 1;
        add(QStringView(s).mid(start, next - start));
        start = next;
    }
    return out;
}

bool alnum(char32_t c) { return QChar::isLetter(c) || QChar::isNumber(c); }

// In "fooBar2" the word starts are 0, 3 and 6; in a run of capitals only the first counts.
bool wordStart(const std::vector<QuickChar>& t, size_t j) {
    if (j == 0) return true;
    const char32_t a = t[j - 1].scalar, b = t[j].scalar;
    return (!alnum(a) && alnum(b)) || (QChar::isLower(a) && QChar::isUpper(b)) || (QChar::isLetter(a) && QChar::isNumber(b));
}

// Fills a table where S(i, j) is the best score of the first i + 1 query characters with character
// i placed on t[j], and pred holds the column of the character before it. "ab" on "ab" scores 49
// for the a, then 17 + 20 for the b, 86 in all, and 120 more as a whole match.
std::optional<Match> matchChars(const std::vector<QuickChar>& q, const std::vector<QuickChar>& t) {
    const size_t n = q.size(), m = t.size();
    if (n == 0) return Match{0, {}, true};
    if (m < n) return std::nullopt;
    {
        // A cheap greedy pass turns away texts that lack the characters in order before the tables
        // are allocated.
        size_t i = 0;
        for (size_t j = 0; j < m && i < n; ++j)
            if (t[j].lower == q[i].lower) ++i;
        if (i < n) return std::nullopt;
    }
    std::vector<int64_t> score(n * m, kUnreachable);
    std::vector<int> pred(n * m, -1);
    auto S = [&](size_t i, size_t j) -> int64_t& { return score[i * m + j]; };
    for (size_t i = 0; i < n; ++i) {
        // G is the best score of the previous row in any column before j, less 2 for each
        // character skipped since, and k is that column. Carrying it along avoids a third loop
        // over the columns.
        int64_t G = kUnreachable;
        int k = -1;
        for (size_t j = 0; j < m; ++j) {
            if (i >= 1 && j >= 1) {
                int64_t lowered = G == kUnreachable ? G : G - 2;
                const int64_t diag = S(i - 1, j - 1);
                if (lowered < diag) k = static_cast<int>(j - 1);
                G = std::max(lowered, diag);
            }
            if (q[i].lower != t[j].lower) continue;
            int64_t bonus = j == 0 ? 48 : wordStart(t, j) ? 40 : 16;
            if (q[i].text == t[j].text) bonus += 1;
            if (i == 0) {
                // Characters skipped before the first match cost 1 each, up to 8.
                S(i, j) = bonus - static_cast<int64_t>(std::min<size_t>(j, 8));
                continue;
            }
            const int64_t consecutive =
                j >= 1 && S(i - 1, j - 1) != kUnreachable ? S(i - 1, j - 1) + bonus + 20 : kUnreachable;
            // When k is the neighbouring column the step is no gap, and the consecutive case
            // already covers it.
            const int64_t gap = G != kUnreachable && k != static_cast<int>(j) - 1 ? G + bonus : kUnreachable;
            if (consecutive != kUnreachable && consecutive >= gap) {
                S(i, j) = consecutive;
                pred[i * m + j] = static_cast<int>(j - 1);
            } else if (gap != kUnreachable) {
                S(i, j) = gap;
                pred[i * m + j] = k;
            }
        }
    }
    size_t e = 0;
    // The strict comparison keeps the leftmost of equally good ends.
    for (size_t j = 1; j < m; ++j)
        if (S(n - 1, j) > S(n - 1, e)) e = j;
    if (S(n - 1, e) == kUnreachable) return std::nullopt;
    Match out;
    out.score = S(n - 1, e);
    int col = static_cast<int>(e);
    for (size_t i = n; i-- > 0;) {
        out.offsets.push_back(col);
        if (i > 0) col = pred[i * m + static_cast<size_t>(col)];
    }
    std::reverse(out.offsets.begin(), out.offsets.end());
    bool whole = n == m;
    for (size_t i = 0; whole && i < n; ++i) whole = q[i].lower == t[i].lower;
    bool prefix = true;
    for (size_t i = 0; prefix && i < n; ++i) prefix = out.offsets[i] == static_cast<int>(i);
    if (whole) out.score += 120;
    else if (prefix) out.score += 48;
    // Judged on the chosen alignment only: each character must sit on a word start or directly
    // follow the one before. "oq" passes on "OpenQuickly", "pq" does not.
    out.byWords = true;
    for (size_t i = 0; i < n && out.byWords; ++i) {
        const int p = out.offsets[i];
        out.byWords = p == 0 || wordStart(t, static_cast<size_t>(p)) || (i > 0 && p == out.offsets[i - 1] + 1);
    }
    return out;
}

}  // namespace

std::optional<Match> match(const QString& word, const QString& text) { return matchChars(quickChars(word), quickChars(text)); }

std::vector<Ranked> rank(const QString& query, const std::vector<Candidate>& candidates, size_t limit) {
    std::vector<std::vector<QuickChar>> words;
    QString piece;
    auto flush = [&] {
        if (!piece.isEmpty()) words.push_back(quickChars(piece));
        piece.clear();
    };
    for (QChar c : query) {
        if (c.isSpace()) flush();
        else piece.append(c);
    }
    flush();
    std::vector<Ranked> out;
    if (words.empty()) {
        // An empty query lists the first candidates in the order given, with score 0.
        for (size_t i = 0; i < candidates.size() && out.size() < limit; ++i) out.push_back({candidates[i].id, 0, {}});
        return out;
    }
    for (const Candidate& c : candidates) {
        const auto title = quickChars(c.title), detail = quickChars(c.detail);
        Ranked r{c.id, 0, {}};
        bool all = true;
        for (const auto& w : words) {
            auto t = matchChars(w, title);
            if (t && c.titleByWords && !t->byWords) t.reset();
            auto d = matchChars(w, detail);
            if (d && !d->byWords) d.reset();
            // A detail match ranks below an equal title match. It also adds no offsets further
            // down, since titleOffsets index the title alone.
            if (d) d->score -= 40;
            if (!t && !d) {
                all = false;
                break;
            }
            if (t && (!d || t->score >= d->score)) {
                r.score += t->score;
                r.titleOffsets.insert(r.titleOffsets.end(), t->offsets.begin(), t->offsets.end());
            } else {
                r.score += d->score;
            }
        }
        if (!all) continue;
        // Two query words may match the same title characters, so the offsets are sorted before
        // repeats are removed.
        std::sort(r.titleOffsets.begin(), r.titleOffsets.end());
        r.titleOffsets.erase(std::unique(r.titleOffsets.begin(), r.titleOffsets.end()), r.titleOffsets.end());
        out.push_back(std::move(r));
    }
    // The stable sort leaves equal scores in the caller's order.
    std::stable_sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace qm::kit::OpenQuickly
