/*
 * Evaluates a script over a span of trading days and writes the resulting table as CSV. The script
 * is analysed and compiled into a plan, the plan's outputs are sorted by role, and their columns
 * are evaluated for the securities of the open store. One light row per member and day is then
 * collected, ordered and numbered within its day, and only at the end turned into text. The list
 * of columns and the loop that writes the fields are separate code and must keep the same order
 * and conditions.
 */
#include "engine/study/Scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "core/io/Files.h"
#include "core/messages/ScriptKind.h"
#include "engine/data/DataTypes.h"
#include "engine/data/TextScan.h"
#include "engine/lang/Plan.h"
#include "engine/sim/Signals.h"
#include "engine/sim/SignalsInputs.h"

namespace qm::engine::study {

namespace {

using lang::Role;
using sim::SignalsError;
namespace fs = std::filesystem;

// The text `A "B", C` is written as `"A ""B"", C"`.
void scanAppendField(std::string& out, std::string_view text) {
    bool quote = text.find_first_of(",\"\n\r") != std::string_view::npos;
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += "\"\"";
        else if (c == '\n' || c == '\r') out += ' ';
        else out += c;
    }
    out += '"';
}

// An unknown or infinite value appends nothing; the caller has already written the comma, so the
// field stays empty.
void scanAppendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) return;
    char buf[32];
    // Adding 0.0 turns -0.0 into 0.0, so a negative zero is written as "0". The shortest form of a
    // double fits well within 32 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, v + 0.0);
    out.append(buf, size_t(r.ptr - buf));
}

// A unit outside this list gives a column without a unit, not an error.
std::optional<std::string> scanUnitWord(lang::Unit u) {
    switch (u) {
    case lang::Unit::Bool: return "Bool";
    case lang::Unit::Price: return "Price";
    case lang::Unit::Percent: return "Percent";
    case lang::Unit::Volume: return "Volume";
    case lang::Unit::Count: return "Count";
    case lang::Unit::Dollars: return "Dollars";
    default: return std::nullopt;
    }
}

// Nothing in gives nothing out, while text that isn't a day throws. Callers may therefore
// dereference the result once they know that the text is set.
std::optional<data::DayNumber> scanDay(const std::optional<std::string>& text, const char* key) {
    if (!text) return std::nullopt;
    auto d = core::Day::fromIso(*text);
    if (!d) throw SignalsError("BAD_REQUEST", std::string("The scan’s “") + key + "” `" + *text + "` is not a day.");
    return data::dayNumber(*d);
}

// Holds indexes, not values: `security` counts within the scan's inputs and `bar` within that
// security's columns, and the values are looked up again when the row is written. `ticker` is
// borrowed, so its owner must outlive the row. `position` stays 0 for a row that doesn't pass.
struct ScanRow {
    size_t security = 0;
    size_t bar = 0;
    bool passes = false;
    double score = std::nan("");
    int side = 0;  // strategies: 1 long, 2 short
    int64_t position = 0;
    const std::string* ticker = nullptr;
};

}  // namespace

core::ScanResult runScan(const data::OpenStore& open, const core::ScanParams& p, const std::function<bool()>& cancelled,
                         int64_t maxRows) {
    lang::Analysis a = lang::analyse(p.source);
    if (!a.check.ok) {
        auto errors = a.check.errors();
        throw SignalsError("SCRIPT_ERROR", errors.empty() ? "The script has errors." : errors.front().message,
                           sim::scriptErrorDetails(a));
    }
    // A script whose kind is unknown is treated as a strategy; only one known to be a scan is a
    // scan.
    bool strategy = !(a.check.kind && *a.check.kind == core::ScriptKind::scan);
    lang::Plan plan = [&] {
        try {
            return lang::Plan::compile(a, p.params);
        } catch (const lang::PlanError& e) {
            throw SignalsError("SCRIPT_ERROR", e.what());
        }
    }();

    // The days to scan: trading days of the open data.
    std::span<const data::DayNumber> days = open.tradingDays();
    if (days.empty()) throw SignalsError("NO_DATA", "The open data has no trading days to scan.");
    data::DayNumber from, to;
    // `date` wins over `from` and `to`. With none of the three the last trading day is scanned.
    if (p.date) {
        from = to = *scanDay(p.date, "date");
    } else if (p.from || p.to) {
        if (!p.from || !p.to) throw SignalsError("BAD_REQUEST", "A scan of a span of days needs both “from” and “to”.");
        from = *scanDay(p.from, "from");
        to = *scanDay(p.to, "to");
        if (from > to) throw SignalsError("BAD_REQUEST", "The scan’s “from” " + *p.from + " is after its “to” " + *p.to + ".");
    } else {
        from = to = days.back();
    }
    // The trading days within the span, as a half-open range. If the data has Friday the 5th and
    // Monday the 8th, a scan from the 6th to the 8th finds only the 8th; a scan of the 6th alone
    // puts both ends at the 8th, which is an empty range and refused below.
    auto first = std::lower_bound(days.begin(), days.end(), from);
    auto last = std::upper_bound(days.begin(), days.end(), to);
    if (first >= last) {
        std::string what = from == to ? "on " + data::dayOf(from).iso()
                                      : "from " + data::dayOf(from).iso() + " to " + data::dayOf(to).iso();
        throw SignalsError("BAD_REQUEST", "The open data has no trading day " + what + " to scan.");
    }
    std::vector<data::DayNumber> scanned(first, last);

    const auto& outs = plan.outputs();
    std::vector<int> filters, bindings, enters;
    std::vector<int> enterSide;
    int rank = -1;
    std::vector<size_t> order(outs.size());
    for (size_t o = 0; o < outs.size(); ++o) order[o] = o;
    // Puts the outputs in the order of the script's statements, which becomes the order of the CSV
    // columns. The stable sort keeps the plan's order for outputs of one statement.
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return outs[x].stmt < outs[y].stmt; });
    for (size_t o : order) {
        switch (outs[o].role) {
        case Role::Filter: filters.push_back(int(o)); break;
        case Role::Binding: bindings.push_back(int(o)); break;
        // Only the first rank counts. Entries are taken for strategies alone, and `enterSide` runs
        // parallel to `enters`, so both must grow together.
        case Role::Rank: if (rank < 0) rank = int(o); break;
        case Role::EnterLong: if (strategy) { enters.push_back(int(o)); enterSide.push_back(1); } break;
        case Role::EnterShort: if (strategy) { enters.push_back(int(o)); enterSide.push_back(2); } break;
        default: break;
        }
    }

    // The build and the evaluation aren't handed `cancelled`, so a cancellation during them is
    // noticed only at the next check.
    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
    sim::StoreInputs in = sim::StoreInputs::build(open, a);
    lang::Evaluation ev = plan.evaluate(in.plan());
    if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
    const data::Store& store = *open.store();

    // A missing output (`rank` is -1 without a rank) and a bar past the column's end both read as
    // NaN. NaN equals nothing, so an unknown filter or entry never counts as true.
    auto value = [&](int out, size_t s, size_t t) {
        if (out < 0) return std::nan("");
        const auto& col = ev.column(out, s);
        return t < col.size() ? col[t] : std::nan("");
    };

    // Rows per scanned day: each member's bar of that day (its session's last bar intraday).
    std::vector<std::vector<ScanRow>> byDay(scanned.size());
    std::set<size_t> members;
    for (size_t s = 0; s < in.size(); ++s) {
        if (cancelled && cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
        const lang::BarColumns& bars = in.bars(s);
        const auto& member = in.member(s);
        const data::SecurityInfo& info = store.security(in.storeIndex(s));
        // The binary search relies on the bars being in day order; the loop then stops at the
        // first bar after the last scanned day.
        auto lo = std::lower_bound(bars.day.begin(), bars.day.end(), scanned.front());
        for (size_t t = size_t(lo - bars.day.begin()); t < bars.size() && bars.day[t] <= scanned.back(); ++t) {
            if (t + 1 < bars.size() && bars.day[t + 1] == bars.day[t]) continue;  // not the session's last bar
            if (member.empty() || !member[t]) continue;
            auto di = std::lower_bound(scanned.begin(), scanned.end(), bars.day[t]);
            if (di == scanned.end() || *di != bars.day[t]) continue;
            ScanRow r;
            r.security = s;
            r.bar = t;
            r.ticker = info.tickerOn(bars.day[t]);
            // From here on `ticker` is never null, which the sorting and the writing rely on.
            if (!r.ticker) r.ticker = &info.tickerAsOf(bars.day[t]);
            bool pass = true;
            for (int f : filters) pass = pass && value(f, s, t) == 1.0;
            double rv = value(rank, s, t);
            if (strategy) {
                bool l = false, sh = false;
                for (size_t e = 0; e < enters.size(); ++e)
                    if (value(enters[e], s, t) == 1.0) (enterSide[e] == 1 ? l : sh) = true;
                // An entry on both sides at once cancels out to side 0, and the row doesn't pass.
                r.side = l && !sh ? 1 : (sh && !l ? 2 : 0);
                // A short's score is negated so that best first works for both sides: raw scores 2
                // and 5 become -2 and -5, and the 2 comes first.
                if (r.side == 2) rv = -rv;
                // A strategy with a rank needs a known score to pass, whereas a scan's row passes
                // without one and is sorted last among the passing rows.
                pass = pass && r.side != 0 && (rank < 0 || std::isfinite(rv));
            }
            r.passes = pass;
            r.score = rank >= 0 ? rv : std::nan("");
            // Counted whether or not the row passes.
            members.insert(s);
            byDay[size_t(di - scanned.begin())].push_back(r);
        }
    }
    int64_t rowCount = 0;
    for (auto& rows : byDay) {
        std::sort(rows.begin(), rows.end(), [&](const ScanRow& x, const ScanRow& y) {
            if (x.passes != y.passes) return x.passes;
            if (rank >= 0 && x.passes) {
                // Best score first; a passing row of a scan whose score is unknown comes last.
                bool kx = std::isfinite(x.score), ky = std::isfinite(y.score);
                // Separating known scores from unknown ones first keeps NaN out of the comparison
                // below, where it would break the strict ordering std::sort requires.
                if (kx != ky) return kx;
                if (kx && x.score != y.score) return x.score > y.score;
            } else if (rank < 0 && *x.ticker != *y.ticker) {
                return *x.ticker < *y.ticker;
            }
            // A security has at most one row a day, so the id settles what is left equal and the
            // order is the same on every run. With a rank, the failing rows are ordered by id
            // alone.
            return in.id(x.security) < in.id(y.security);
        });
        int64_t pos = 0;
        for (auto& r : rows)
            if (r.passes) r.position = ++pos;
        for (const auto& r : rows) rowCount += (r.passes || p.every) ? 1 : 0;
    }
    // Counts only the rows that would be written, and comes before the folder is made, so a
    // refused scan leaves an existing file as it was.
    if (rowCount > maxRows)
        throw SignalsError("SCAN_TOO_LARGE",
                           "That’s " + data::grouped(rowCount) + " rows, more than the " +
                               (maxRows == kScanMaxRows ? std::string("million") : data::grouped(maxRows)) +
                               " a scan lists. Scan fewer days, or without every member.",
                           core::Json{{"code", "SCAN_TOO_LARGE"}, {"rows", rowCount}});

    // Columns.
    using Src = core::ScanColumnSource;
    std::vector<core::ScanResult::Column> columns;
    auto col = [&](std::string name, Src src, std::optional<std::string> unit = std::nullopt) {
        columns.push_back({std::move(name), src, std::move(unit)});
    };
    for (const char* n : {"date", "id", "ticker", "name", "kind"}) col(n, Src::security);
    if (rank >= 0) {
        col("position", Src::rank);
        col("score", Src::rank);
    }
    if (strategy) col("side", Src::rank);
    col("passes", Src::rank);
    for (const char* n : {"open", "high", "low", "close", "volume"}) col(n, Src::bar);
    for (int b : bindings) col(outs[size_t(b)].name, Src::binding, scanUnitWord(outs[size_t(b)].unit));
    // A single filter is named "filter", while two become "filter 1" and "filter 2". Entries
    // differ: the first of a side has no number, so two long entries are "enter_long" and
    // "enter_long 2".
    for (size_t f = 0; f < filters.size(); ++f)
        col(filters.size() == 1 ? "filter" : "filter " + std::to_string(f + 1), Src::condition);
    int longs = 0, shorts = 0;
    for (size_t e = 0; e < enters.size(); ++e) {
        // A reference to the counter of the entry's own side, so longs and shorts are numbered
        // apart.
        int& n = enterSide[e] == 1 ? longs : shorts;
        ++n;
        std::string base = enterSide[e] == 1 ? "enter_long" : "enter_short";
        col(n == 1 ? base : base + " " + std::to_string(n), Src::condition);
    }

    // The file.
    std::string outText;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c) outText += ',';
        scanAppendField(outText, columns[c].name);
    }
    outText += '\n';
    // Any value other than 1 or 0, NaN included, leaves the field empty.
    auto truth = [&](double v) {
        if (v == 1.0) outText += "true";
        else if (v == 0.0) outText += "false";
    };
    for (size_t d = 0; d < byDay.size(); ++d) {
        for (const auto& r : byDay[d]) {
            if (!r.passes && !p.every) continue;
            size_t s = r.security, t = r.bar;
            const data::SecurityInfo& info = store.security(in.storeIndex(s));
            const data::BarColumns& traded = in.traded(s);
            core::Moment m{data::dayOf(in.day(s, t)), std::nullopt};
            if (in.intraday()) m.minute = in.minute(s, t);
            outText += m.iso();
            outText += ',' + std::to_string(in.id(s)) + ',';
            scanAppendField(outText, *r.ticker);
            outText += ',';
            scanAppendField(outText, info.name);
            outText += ',';
            outText += data::kindWord(info.kind);
            if (rank >= 0) {
                outText += ',';
                if (r.passes) outText += std::to_string(r.position);
                outText += ',';
                scanAppendNumber(outText, r.score);
            }
            if (strategy) {
                outText += ',';
                // A passing strategy row has side 1 or 2, so what isn't long here is short.
                if (r.passes) outText += r.side == 1 ? "LONG" : "SHORT";
            }
            outText += r.passes ? ",true" : ",false";
            // Prices are divided by a million: a stored 12500000 is written as 12.5.
            for (auto v : {traded.open[t], traded.high[t], traded.low[t], traded.close[t]}) {
                outText += ',';
                scanAppendNumber(outText, double(v) / 1e6);
            }
            outText += ',' + std::to_string(traded.volume[t]);
            for (int b : bindings) {
                outText += ',';
                double v = value(b, s, t);
                lang::Unit u = outs[size_t(b)].unit;
                if (u == lang::Unit::Bool) truth(v);
                else scanAppendNumber(outText, u == lang::Unit::Percent ? v * 100.0 : v);
            }
            for (int f : filters) {
                outText += ',';
                truth(value(f, s, t));
            }
            for (int e : enters) {
                outText += ',';
                truth(value(e, s, t));
            }
            outText += '\n';
        }
    }
    fs::path out(p.out);
    // A bare file name has an empty parent path, for which there is no folder to make.
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
    core::writeFileAtomically(out, outText);

    core::ScanResult res;
    res.script = a.check.strategy.value_or("");
    res.kind = strategy ? core::ScriptKind::strategy : core::ScriptKind::scan;
    // The first and last trading days really scanned, which can lie inside the span asked for.
    res.from = core::Moment{data::dayOf(scanned.front()), std::nullopt};
    res.to = core::Moment{data::dayOf(scanned.back()), std::nullopt};
    // The neighbouring trading days, left unset at either end of the data. `last` already points
    // one past the scanned days, so it is itself the day after.
    if (first != days.begin()) res.before = core::Moment{data::dayOf(*(first - 1)), std::nullopt};
    if (last != days.end()) res.after = core::Moment{data::dayOf(*last), std::nullopt};
    res.days = int64_t(scanned.size());
    res.members = int64_t(members.size());
    res.rows = rowCount;
    res.columns = std::move(columns);
    res.out = p.out;
    return res;
}

}  // namespace qm::engine::study
