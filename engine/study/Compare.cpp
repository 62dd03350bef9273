/*
 * Compares two finished runs and gathers what differs in their scripts, settings, params and
 * trades, ending in one headline sentence. compareRuns takes these parts in turn by one pattern:
 * collect the keys of both runs in an ordered set, look each key up on both sides, and record what
 * is missing or unequal. Scripts go through diffLines, settings through cmpFlatten, and trades are
 * grouped by cmpKeyOf and then paired. The headline comes last because it reads the counts that
 * the earlier parts leave behind. Counts and tallies cover the trades in full, while the listed
 * rows stop at rowLimit.
 */
#include "engine/study/Compare.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "core/io/Files.h"
#include "engine/data/TextScan.h"
#include "engine/study/Breakdown.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::study {

using core::RunChanges;

namespace {

// Drops a carriage return at the end of a line, so texts that differ only in their line endings
// give equal lines. A line feed at the very end starts no extra line, and an empty text gives no
// lines at all.
std::vector<std::string> cmpSplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The run as a person knows it: its strategy's name, else the script it ran; the folder's name
// only when it says neither.
std::string cmpTitle(const core::RunFolder& run) {
    // A name that is empty or not a string counts as no name and falls through to the script.
    if (run.config.strategy)
        if (auto name = (*run.config.strategy)["name"]; name && name->json().is_string() && !name->json().get<std::string>().empty())
            return name->json().get<std::string>();
    if (auto made = runMadeOf(run)) return made->script;
    return run.name();
}

// None means the run is not a portfolio. The order is kept, because compareRuns uses a script's
// number as a position in this list.
std::optional<std::vector<std::string>> cmpStrategies(const core::RunFolder& run) {
    if (!run.portfolio) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& s : run.portfolio->strategies) names.push_back(s.name);
    return names;
}

// Leaves of a JSON object under dotted paths; arrays and scalars are leaves.
void cmpFlatten(const core::Json& j, const std::string& path, std::map<std::string, core::Json>& out) {
    // An empty object is kept as a leaf; otherwise it would leave no path, and a run that has it
    // would look like one that lacks it. Under the path "run", {"x": {"y": 1}, "z": {}} gives
    // run.x.y = 1 and run.z = {}.
    if (j.is_object() && !j.empty()) {
        for (auto it = j.begin(); it != j.end(); ++it) cmpFlatten(it.value(), path + "." + it.key(), out);
    } else {
        out[path] = j;
    }
}

bool cmpSameJson(const core::Json& a, const core::Json& b) { return core::JSONValue(a) == core::JSONValue(b); }

// What makes two trades of different runs the same trade. The defaulted comparison goes through
// the fields as declared, so their order also sets the order in which compareRuns visits trades:
// strategy, entry day, security, side.
struct CmpKey {
    int64_t strategy;
    core::Day entry;
    int64_t security;
    int direction;
    friend auto operator<=>(const CmpKey&, const CmpKey&) = default;
};

// A trade without a strategy gets -1, which gives it a place in the ordering, and long sorts
// before short.
CmpKey cmpKeyOf(const core::TradeRow& t) {
    return {t.strategy.value_or(-1), t.entryDay(), t.security.rawValue, t.direction == core::Direction::long_ ? 0 : 1};
}

// The values that may differ between the two trades of a pair; what the key already fixes is left
// to cmpHead.
RunChanges::Side cmpSide(const core::TradeRow& t) { return {t.tradeID, t.exit, t.qty.steps, t.pnl}; }

// Fills what a row says once for both sides; the caller adds sides a and b. The ticker is looked
// up for the entry day, since a security can change its ticker, and falls back to the security's
// description.
RunChanges::Trade cmpHead(const core::RunFolder& run, const core::TradeRow& t) {
    RunChanges::Trade r;
    r.strategy = t.strategy;
    r.security = t.security;
    r.ticker = run.ticker(t.security, t.entryDay()).value_or(t.security.description());
    r.side = t.direction;
    r.entry = t.entryDay();
    r.decimals = t.qty.decimals;
    return r;
}

// Open and closed trades are summed apart, so the closed P&L of a tally never includes a position
// still held.
void cmpCount(RunChanges::Tally& tally, const core::TradeRow& t) {
    if (t.isOpen()) {
        ++tally.open;
        tally.openPnL.micros += t.pnl.micros;
    } else {
        ++tally.closed;
        tally.closedPnL.micros += t.pnl.micros;
    }
}

std::string cmpCounted(size_t n, const std::string& one, const std::string& many) {
    return data::grouped(static_cast<int64_t>(n)) + " " + (n == 1 ? one : many);
}

// Three parts give "x, y and z", two give "x and y", and none gives an empty string.
std::string cmpJoin(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) s += i + 1 == parts.size() ? " and " : ", ";
        s += parts[i];
    }
    return s;
}

}  // namespace

// Pairs the equal lines at the head and tail first and works out only the middle between them. For
// x, y, z against x, w, z the head and tail take one line each, and the result is x, y removed, w
// added, z.
std::vector<RunChanges::Script::Line> diffLines(const std::string& textA, const std::string& textB) {
    using Line = RunChanges::Script::Line;
    const auto a = cmpSplitLines(textA), b = cmpSplitLines(textB);
    // Common lines at both ends need no table.
    size_t pre = 0;
    while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
    // The tail may not reach into the head, or one line would be paired twice. For x, x against a
    // single x the head takes the only line of b, the tail stays at 0, and one line of a is left
    // over as removed.
    size_t suf = 0;
    while (suf < a.size() - pre && suf < b.size() - pre && a[a.size() - 1 - suf] == b[b.size() - 1 - suf]) ++suf;
    const size_t n = a.size() - pre - suf, m = b.size() - pre - suf;

    std::vector<Line> out;
    auto same = [&](size_t i, size_t j) {
        out.push_back({Line::Kind::same, a[i], static_cast<int64_t>(i + 1), static_cast<int64_t>(j + 1)});
    };
    auto removed = [&](size_t i) { out.push_back({Line::Kind::removed, a[i], static_cast<int64_t>(i + 1), {}}); };
    auto added = [&](size_t j) { out.push_back({Line::Kind::added, b[j], {}, static_cast<int64_t>(j + 1)}); };

    for (size_t k = 0; k < pre; ++k) same(k, k);
    // The table costs about n * m steps and four bytes a cell, so roughly 64 MB at this limit.
    // Beyond it the whole middle is listed as removed and then added, which still turns one text
    // into the other but may not be the shortest difference.
    if (n * m <= 16'000'000) {
        // lcs[i][j]: the longest common subsequence of a's middle from i and b's middle from j.
        std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
        // Filled from the end backwards, because a cell reads its neighbours at i + 1 and j + 1.
        // The extra row and column stay 0 and stand for a side that has run out.
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                at(i, j) = a[pre + i] == b[pre + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        size_t i = 0, j = 0;
        // Follows the table forwards: an equal pair is taken at once, and otherwise the step keeps
        // the longer common rest. A tie goes to the removal, so a replaced line shows its old text
        // before its new one.
        while (i < n || j < m) {
            if (i < n && j < m && a[pre + i] == b[pre + j]) {
                same(pre + i++, pre + j++);
            } else if (j < m && (i == n || at(i, j + 1) > at(i + 1, j))) {
                added(pre + j++);
            } else {
                removed(pre + i++);
            }
        }
    } else {
        for (size_t i = 0; i < n; ++i) removed(pre + i);
        for (size_t j = 0; j < m; ++j) added(pre + j);
    }
    for (size_t k = 0; k < suf; ++k) same(a.size() - suf + k, b.size() - suf + k);
    return out;
}

core::RunChanges compareRuns(const core::RunFolder& ra, const core::RunFolder& rb, size_t rowLimit) {
    RunChanges c;
    auto runOf = [](const core::RunFolder& r) {
        RunChanges::Run run;
        run.name = r.name();
        run.title = cmpTitle(r);
        run.fingerprint = r.manifest.dataFingerprint;
        run.currency = r.currency();
        run.strategies = cmpStrategies(r);
        for (const auto& t : r.trades)
            if (!t.isOpen()) run.closedPnL.micros += t.pnl.micros;
        return run;
    };
    c.a = runOf(ra);
    c.b = runOf(rb);
    c.sameData = ra.manifest.dataFingerprint == rb.manifest.dataFingerprint;

    // Scripts: the single script of each run, or each strategy's script of a portfolio run.
    auto scriptsOf = [](const core::RunFolder& r) {
        // The single script has the empty key, which sorts before the numbered scripts of a
        // portfolio.
        std::map<std::optional<int64_t>, std::string> texts;
        if (r.script) texts[std::nullopt] = *r.script;
        std::error_code ec;
        const auto dir = r.url / "scripts";
        if (std::filesystem::is_directory(dir, ec))
            for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
                // Only names of one to nine digits pass, so stoll below can neither fail to parse
                // nor overflow: 3.qlm becomes the script of strategy 3, and notes.qlm is skipped.
                const auto stem = entry.path().stem().string();
                if (entry.path().extension() != ".qlm" || stem.empty() ||
                    stem.find_first_not_of("0123456789") != std::string::npos || stem.size() > 9)
                    continue;
                texts[std::stoll(stem)] = core::readRegularFile(entry.path());
            }
        return texts;
    };
    const auto sa = scriptsOf(ra), sb = scriptsOf(rb);
    std::set<std::optional<int64_t>> scriptKeys;
    for (const auto& [k, v] : sa) scriptKeys.insert(k);
    for (const auto& [k, v] : sb) scriptKeys.insert(k);
    size_t scriptLines = 0;
    for (const auto& k : scriptKeys) {
        RunChanges::Script s;
        s.strategy = k;
        // A numbered key is a position in the run's list of strategies; one outside the list, or
        // in a run with no list, has no name.
        auto nameOf = [&](const RunChanges::Run& run) -> std::optional<std::string> {
            if (k && run.strategies && *k >= 0 && static_cast<size_t>(*k) < run.strategies->size())
                return (*run.strategies)[static_cast<size_t>(*k)];
            if (!k) return run.title;
            return std::nullopt;
        };
        auto ia = sa.find(k), ib = sb.find(k);
        if (ia != sa.end()) s.a = nameOf(c.a);
        if (ib != sb.end()) s.b = nameOf(c.b);
        // A script that one run lacks is compared as an empty text, so all lines of the other
        // run's script show as added or removed.
        const std::string ta = ia != sa.end() ? ia->second : std::string();
        const std::string tb = ib != sb.end() ? ib->second : std::string();
        // This compares the raw texts, so scripts that differ only in line endings are not the
        // same although their diff shows no changed line.
        s.same = ia != sa.end() && ib != sb.end() && ta == tb;
        s.lines = diffLines(ta, tb);
        // A replaced line counts as two here, one removed and one added.
        for (const auto& l : s.lines)
            if (l.kind != RunChanges::Script::Line::Kind::same) ++scriptLines;
        c.scripts.push_back(std::move(s));
    }

    // Settings: every leaf of the run settings, by dotted path.
    std::map<std::string, core::Json> fa, fb;
    cmpFlatten(ra.config.run.toJson(), "run", fa);
    cmpFlatten(rb.config.run.toJson(), "run", fb);
    std::set<std::string> paths;
    for (const auto& [k, v] : fa) paths.insert(k);
    for (const auto& [k, v] : fb) paths.insert(k);
    for (const auto& p : paths) {
        auto ia = fa.find(p), ib = fb.find(p);
        core::Json va = ia != fa.end() ? ia->second : core::Json(nullptr);
        core::Json vb = ib != fb.end() ? ib->second : core::Json(nullptr);
        // Presence is tested apart from the value: a missing leaf is reported as null and would
        // otherwise equal a leaf that really holds null.
        if ((ia == fa.end()) != (ib == fb.end()) || !cmpSameJson(va, vb)) c.settings.push_back({p, va, vb});
    }

    // Params: by name; a param one run lacks differs.
    const std::map<std::string, double> pa = ra.params.value_or(std::map<std::string, double>{});
    const std::map<std::string, double> pb = rb.params.value_or(std::map<std::string, double>{});
    std::set<std::string> names;
    for (const auto& [k, v] : pa) names.insert(k);
    for (const auto& [k, v] : pb) names.insert(k);
    for (const auto& name : names) {
        auto ia = pa.find(name), ib = pb.find(name);
        std::optional<double> va, vb;
        if (ia != pa.end()) va = ia->second;
        if (ib != pb.end()) vb = ib->second;
        // The values are compared exactly, with no tolerance, so even a difference in the last bit
        // is listed.
        if (!va || !vb || *va != *vb) c.params.push_back({name, va, vb});
    }

    // Trades: matched by strategy, security, side and entry day; several trades of one key pair
    // in trade id order.
    std::map<CmpKey, std::vector<const core::TradeRow*>> ka, kb;
    for (const auto& t : ra.trades) ka[cmpKeyOf(t)].push_back(&t);
    for (const auto& t : rb.trades) kb[cmpKeyOf(t)].push_back(&t);
    auto byId = [](const core::TradeRow* x, const core::TradeRow* y) { return x->tradeID < y->tradeID; };
    for (auto& [k, v] : ka) std::sort(v.begin(), v.end(), byId);
    for (auto& [k, v] : kb) std::sort(v.begin(), v.end(), byId);

    auto& both = c.trades.both;
    auto& onlyA = c.trades.onlyA;
    auto& onlyB = c.trades.onlyB;
    // Each group gets tallies only for the runs it has trades from, and they must exist before
    // cmpCount is handed a reference to them.
    both.a = core::RunChanges::Tally{};
    both.b = core::RunChanges::Tally{};
    onlyA.a = core::RunChanges::Tally{};
    onlyB.b = core::RunChanges::Tally{};
    std::vector<RunChanges::Trade> changedRows, alikeRows;
    std::set<CmpKey> keys;
    for (const auto& [k, v] : ka) keys.insert(k);
    for (const auto& [k, v] : kb) keys.insert(k);
    for (const auto& k : keys) {
        // A shared empty list lets la and lb be plain references even when one run has no trade
        // under the key.
        static const std::vector<const core::TradeRow*> none;
        const auto& la = ka.count(k) ? ka[k] : none;
        const auto& lb = kb.count(k) ? kb[k] : none;
        // With three trades in the first run and two in the second, the two lowest ids of each
        // side are paired and the third trade of the first run goes to onlyA.
        const size_t pairs = std::min(la.size(), lb.size());
        for (size_t i = 0; i < pairs; ++i) {
            const auto &x = *la[i], &y = *lb[i];
            // The shared part of a pair, such as ticker and decimals, is taken from the first run.
            RunChanges::Trade t = cmpHead(ra, x);
            t.a = cmpSide(x);
            t.b = cmpSide(y);
            if (x.exit != y.exit) t.changed.push_back(RunChanges::Trade::Change::exit);
            if (!(x.qty == y.qty)) t.changed.push_back(RunChanges::Trade::Change::quantity);
            if (x.pnl != y.pnl) t.changed.push_back(RunChanges::Trade::Change::pnl);
            ++both.trades;
            cmpCount(*both.a, x);
            cmpCount(*both.b, y);
            if (t.changed.empty()) {
                ++both.unchanged;
                alikeRows.push_back(std::move(t));
            } else {
                changedRows.push_back(std::move(t));
            }
        }
        for (size_t i = pairs; i < la.size(); ++i) {
            RunChanges::Trade t = cmpHead(ra, *la[i]);
            t.a = cmpSide(*la[i]);
            ++onlyA.trades;
            cmpCount(*onlyA.a, *la[i]);
            // Only the row is subject to the limit; the count and the tally above have already
            // taken the trade in.
            if (onlyA.rows.size() < rowLimit) onlyA.rows.push_back(std::move(t));
        }
        for (size_t i = pairs; i < lb.size(); ++i) {
            RunChanges::Trade t = cmpHead(rb, *lb[i]);
            t.b = cmpSide(*lb[i]);
            ++onlyB.trades;
            cmpCount(*onlyB.b, *lb[i]);
            if (onlyB.rows.size() < rowLimit) onlyB.rows.push_back(std::move(t));
        }
    }
    // The matched trades that changed most come first, then those alike.
    std::stable_sort(changedRows.begin(), changedRows.end(), [](const auto& x, const auto& y) {
        // Sorts by the size of the P&L change, whichever its sign, so -50 comes before +20.
        // pnlChange() is read without a check, which relies on changedRows holding only pairs with
        // both sides set. The stable sort leaves equal changes in key order.
        auto size = [](const RunChanges::Trade& t) {
            const int64_t d = t.pnlChange()->micros;
            return d < 0 ? -d : d;
        };
        return size(x) > size(y);
    });
    // Changed trades use up the limit first, and those alike get only the rows that remain.
    for (auto& t : changedRows)
        if (both.rows.size() < rowLimit) both.rows.push_back(std::move(t));
    for (auto& t : alikeRows)
        if (both.rows.size() < rowLimit) both.rows.push_back(std::move(t));
    both.truncated = static_cast<int64_t>(both.rows.size()) < both.trades;
    onlyA.truncated = static_cast<int64_t>(onlyA.rows.size()) < onlyA.trades;
    onlyB.truncated = static_cast<int64_t>(onlyB.rows.size()) < onlyB.trades;

    // Headline.
    std::vector<std::string> differs;
    if (!c.params.empty()) differs.push_back(cmpCounted(c.params.size(), "param", "params"));
    if (!c.settings.empty()) differs.push_back(cmpCounted(c.settings.size(), "setting", "settings"));
    if (scriptLines > 0) differs.push_back(cmpCounted(scriptLines, "script line", "script lines"));
    std::string h = "Closed P&L " + amountText(c.a.closedPnL.asDollars(), c.a.currency) + " → " +
                    amountText(c.b.closedPnL.asDollars(), c.b.currency);
    // The singular verb needs one part alone whose count is 1. The space in "1 " keeps "12 params"
    // from matching, so the text reads "1 param differs" but "1 param and 2 settings differ".
    if (!differs.empty())
        h += "; " + cmpJoin(differs) + (differs.size() == 1 && differs[0].rfind("1 ", 0) == 0 ? " differs" : " differ");
    if (!c.sameData) h += "; made on different data";
    h += "; " + cmpCounted(static_cast<size_t>(both.trades), "trade", "trades") + " in both (" +
         data::grouped(both.unchanged) + " alike), " + data::grouped(onlyA.trades) + " only in the first, " +
         data::grouped(onlyB.trades) + " only in the second.";
    c.headline = h;
    return c;
}

}  // namespace qm::engine::study
