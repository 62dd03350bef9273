/*
 * Turns a backtest run into CSV tables and puts them in a folder that must be new or empty. One
 * flag picks the set: trades and equity, or returns, fills and, when they reconcile, daily
 * positions. Each table is first built as text in memory, in a map from file name to bytes, and
 * disk writing starts only once all of them are ready. Prices, cash and quantities are held as
 * integer steps and formatted digit by digit, so no floating-point rounding reaches them; only
 * ratios pass through doubles.
 */
#include "engine/out/Export.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <system_error>

#include "core/io/Files.h"
#include "core/io/StagedFolder.h"
#include "engine/serve/ServeError.h"
#include "engine/study/DailyReturns.h"
#include "engine/study/Breakdown.h"

namespace qm::engine::out {

namespace fs = std::filesystem;

namespace {

// Micros as units, with no more fraction digits than needed: 1500000 -> "1.5".
std::string expMoney(int64_t micros) {
    const bool neg = micros < 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t value well defined, as it has no
    // positive counterpart.
    const uint64_t v = neg ? 0 - static_cast<uint64_t>(micros) : static_cast<uint64_t>(micros);
    std::string s = std::to_string(v / 1'000'000);
    uint64_t frac = v % 1'000'000;
    if (frac) {
        std::string f = std::to_string(frac);
        // Puts back the leading zeros that to_string drops: 1050000 leaves 50000, padded to 050000
        // and trimmed to 05, giving 1.05 and not 1.5.
        f = std::string(6 - f.size(), '0') + f;
        while (!f.empty() && f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return (neg ? "-" : "") + s;
}

// Places the decimal point by counting digits from the right: -150 steps with 2 decimals splits
// into 1 and 50, and comes out as -1.5. With no decimals the steps are the whole number.
std::string expQuantity(const core::Quantity& q) {
    const bool neg = q.steps < 0;
    const uint64_t v = neg ? 0 - static_cast<uint64_t>(q.steps) : static_cast<uint64_t>(q.steps);
    std::string digits = std::to_string(v);
    if (q.decimals > 0) {
        const auto d = static_cast<size_t>(q.decimals);
        // Pads to one digit more than the decimals so the whole part is never empty: 5 steps with
        // 3 decimals becomes 0005, then 0.005.
        if (digits.size() <= d) digits = std::string(d + 1 - digits.size(), '0') + digits;
        std::string whole = digits.substr(0, digits.size() - d), frac = digits.substr(digits.size() - d);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        digits = frac.empty() ? whole : whole + "." + frac;
    }
    return (neg && digits.find_first_not_of("0.") != std::string::npos ? "-" : "") + digits;
}

// Shortest text that reads back to the same double.
std::string expDouble(double v) {
    char buf[64];
    // Tries more significant digits until the text parses back equal: 0.25 fails at one digit and
    // stops at two. Seventeen digits are enough for any finite double; a NaN never compares equal,
    // so it runs through the loop and keeps the last text.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

struct ExpTable {
    std::string bytes;
    // Joins the cells as they are, without quoting, so free text must go through exportTextCell
    // first. The row is appended to whatever bytes already holds, which lets callers put a
    // strategy cell in front of it.
    void row(std::initializer_list<std::string> cells) {
        bool first = true;
        for (const auto& c : cells) {
            if (!first) bytes += ',';
            bytes += c;
            first = false;
        }
        bytes += '\n';
    }
};

// Looks the ticker up for the given day, and falls back to the security's description when there
// is none.
std::string expTicker(const core::RunFolder& run, core::SecurityID id, const core::Day& day) {
    return exportTextCell(run.ticker(id, day).value_or(id.description()));
}

}  // namespace

// A spreadsheet would read a leading =, +, - or @ as a formula, so an apostrophe is put before it.
// This happens ahead of the quoting so that the apostrophe lands inside the quotes: =A,B becomes
// "'=A,B". Inner quotes are doubled, as CSV expects.
std::string exportTextCell(std::string_view text) {
    std::string s(text);
    if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@')) s.insert(s.begin(), '\'');
    if (s.find_first_of(",\"\n\r") != std::string::npos) {
        std::string q = "\"";
        for (char c : s) {
            if (c == '"') q += '"';
            q += c;
        }
        return q + "\"";
    }
    return s;
}

// Throws ServeError when the target is unusable or writing fails. Positions that don't reconcile
// are no failure: that table is left out, the reason goes into positionsSkipped, and the rest is
// still exported.
core::TablesWritten exportRun(const core::RunFolder& run, const fs::path& out, bool python) {
    using core::EngineErrorCode;
    std::error_code ec;
    if (fs::exists(out, ec)) {
        if (!fs::is_directory(out, ec))
            throw ServeError(EngineErrorCode::badRequest, "There is a file at " + out.string() + ", not a folder.");
        if (!fs::is_empty(out, ec))
            throw ServeError(EngineErrorCode::badRequest,
                             "The folder " + out.string() + " already holds files; export into a new or empty folder.");
    }

    // Decided once for the whole run, because the header and every row must agree on whether the
    // strategy column is there.
    const bool withStrategy = run.portfolio.has_value() ||
                              std::any_of(run.trades.begin(), run.trades.end(), [](const auto& t) { return t.strategy; });
    auto strategyCell = [](const std::optional<int64_t>& s) { return s ? std::to_string(*s) : std::string(); };
    // The map is ordered by name, so the file list in the result is alphabetical whatever order
    // the tables are built in.
    std::map<std::string, std::string> files;
    core::TablesWritten written;
    written.dir = out.string();
    written.trades = static_cast<int64_t>(run.trades.size());
    written.days = static_cast<int64_t>(run.daily.size());
    const auto returns = study::DailyReturns::of(run);

    if (!python) {
        ExpTable trades;
        trades.bytes = withStrategy ? "strategy," : "";
        trades.row({"trade_id", "id", "ticker", "direction", "entry_date", "entry_price", "quantity", "exit_date",
                    "exit_price", "pnl", "return", "commissions", "borrow_fees", "dividends", "bars_held", "mae", "mfe",
                    "exit_reason"});
        for (const auto& t : run.trades) {
            if (withStrategy) trades.bytes += strategyCell(t.strategy) + ",";
            auto ret = study::tradeReturn(t);
            // The ticker is the one of the entry day. An open trade gets an empty return cell even
            // if a figure could be computed.
            trades.row({std::to_string(t.tradeID), t.security.description(), expTicker(run, t.security, t.entryDay()),
                        t.direction == core::Direction::long_ ? "LONG" : "SHORT", t.entry.iso(),
                        expMoney(t.entryPrice.micros), expQuantity(t.qty), t.exit ? t.exit->iso() : "",
                        t.exitPrice ? expMoney(t.exitPrice->micros) : "", expMoney(t.pnl.micros),
                        ret && !t.isOpen() ? expDouble(*ret) : "", expMoney(t.commissions.micros),
                        expMoney(t.borrowFees.micros), expMoney(t.dividends.micros), std::to_string(t.barsHeld),
                        expMoney(t.mae.micros), expMoney(t.mfe.micros),
                        t.exitReason ? std::string(core::enumText(*t.exitReason)) : ""});
        }
        files["trades.csv"] = trades.bytes;

        ExpTable equity;
        equity.row({"date", "equity", "cash", "long_value", "short_value", "return", "drawdown"});
        // Highest index value so far; drawdown is the distance below it. An index of 1.0, 1.2, 0.9
        // gives 0, 0, then 0.9 / 1.2 - 1 = -0.25. The check for a positive peak avoids dividing by
        // zero.
        double peak = 0;
        for (size_t i = 0; i < run.daily.size(); ++i) {
            const auto& d = run.daily[i];
            peak = std::max(peak, returns.index[i]);
            equity.row({d.day.iso(), expMoney(d.equity.micros), expMoney(d.cash.micros), expMoney(d.longValue.micros),
                        expMoney(d.shortValue.micros), returns.returns[i] ? expDouble(*returns.returns[i]) : "",
                        expDouble(peak > 0 ? returns.index[i] / peak - 1.0 : 0.0)});
        }
        files["equity.csv"] = equity.bytes;
    } else {
        ExpTable rets;
        rets.row({"date", "return"});
        // Skips the first day; with no days at all only the header is written.
        for (size_t i = 1; i < returns.days.size(); ++i)
            rets.row({returns.days[i].iso(), returns.returns[i] ? expDouble(*returns.returns[i]) : ""});
        files["returns.csv"] = rets.bytes;

        ExpTable fills;
        fills.bytes = withStrategy ? "strategy," : "";
        fills.row({"seq", "order_seq", "date", "time", "id", "ticker", "side", "quantity", "requested", "price",
                   "commission", "reason"});
        for (const auto& f : run.fills) {
            if (withStrategy) fills.bytes += strategyCell(f.strategy) + ",";
            fills.row({std::to_string(f.seq), std::to_string(f.orderSeq), f.moment.day.iso(),
                       f.moment.time().value_or(""), f.security.description(), expTicker(run, f.security, f.moment.day),
                       std::string(core::enumText(f.side)), expQuantity(f.qty), expQuantity(f.requested),
                       expMoney(f.price.micros), expMoney(f.commission.micros), std::string(core::enumText(f.reason))});
        }
        files["fills.csv"] = fills.bytes;

        // Positions at each close, rebuilt from the fills and the splits (a split sets the quantity
        // held before the day's fills, on the new basis); they must end where the open trades do.
        // Each strategy of a portfolio holds its own position.
        using Holder = std::pair<int64_t, core::SecurityID>;
        // Fills and splits without a strategy are filed under -1, so they share one position per
        // security.
        std::map<Holder, int64_t> heldBy;  // signed steps
        // Taken from the latest fill. Steps are summed as bare integers, so the fills and splits
        // of one security must use the same number of decimals.
        std::map<core::SecurityID, int> decimals;
        ExpTable positions;
        positions.row({"date", "id", "ticker", "quantity"});
        size_t next = 0, nextSplit = 0;
        std::vector<const core::FillRow*> ordered;
        for (const auto& f : run.fills) ordered.push_back(&f);
        // Stable, so fills of one day keep their order in the run. The walk below moves forward
        // only and needs the days ascending.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const core::FillRow* a, const core::FillRow* b) { return a->moment.day < b->moment.day; });
        std::vector<const core::EventRow*> splits;
        for (const auto& e : run.events)
            if (e.kind == core::EventKind::split && e.security && e.qty) splits.push_back(&e);
        std::stable_sort(splits.begin(), splits.end(),
                         [](const core::EventRow* a, const core::EventRow* b) { return a->moment.day < b->moment.day; });
        // Declared outside the loop because the last day's totals are compared with the open
        // trades afterwards.
        std::map<core::SecurityID, int64_t> held;  // signed steps over every strategy
        for (const auto& d : run.daily) {
            // Takes everything dated up to and including this day, so an event between two daily
            // rows shows up in the later one.
            while (nextSplit < splits.size() && !(d.day < splits[nextSplit]->moment.day)) {
                const auto* e = splits[nextSplit++];
                int64_t& steps = heldBy[{e->strategy.value_or(-1), *e->security}];
                // The split's quantity replaces the holding and carries no side, so the sign comes
                // from what was held: -100 with a split quantity of 200 becomes -200.
                steps = steps < 0 ? -e->qty->steps : e->qty->steps;
            }
            while (next < ordered.size() && !(d.day < ordered[next]->moment.day)) {
                const auto* f = ordered[next++];
                // Short positions are negative: selling short 100 gives -100, and covering 40
                // brings it to -60.
                const bool adds = f->side == core::Side::buy || f->side == core::Side::cover;
                heldBy[{f->strategy.value_or(-1), f->security}] += adds ? f->qty.steps : -f->qty.steps;
                decimals[f->security] = f->qty.decimals;
            }
            held.clear();
            // Nets the strategies per security: one long 100 and another short 100 sum to zero and
            // produce no row.
            for (const auto& [holder, steps] : heldBy) held[holder.second] += steps;
            for (const auto& [id, steps] : held)
                if (steps != 0)
                    positions.row({d.day.iso(), id.description(), expTicker(run, id, d.day),
                                   expQuantity({steps, decimals[id]})});
        }
        std::map<core::SecurityID, int64_t> open;
        for (const auto& t : run.trades)
            if (t.isOpen()) open[t.security] += t.direction == core::Direction::long_ ? t.qty.steps : -t.qty.steps;
        std::map<core::SecurityID, int64_t> heldNow;
        for (const auto& [id, steps] : held)
            if (steps != 0) heldNow[id] = steps;
        // Both maps must be free of zeros, or a security netted to zero on one side and absent on
        // the other would count as a mismatch.
        std::erase_if(open, [](const auto& kv) { return kv.second == 0; });
        // Checked first, since with fills left over the final holdings are incomplete and
        // comparing them would give a misleading reason.
        if (next < ordered.size())
            written.positionsSkipped = "some fills fall after the run’s last day";
        else if (heldNow != open)
            written.positionsSkipped =
                "the fills and splits don’t add up to the positions still open at the end";
        else
            files["positions.csv"] = positions.bytes;
    }

    // Written privately and put in place whole: a failure (a full disk) leaves no part of the
    // export behind, and of two exports into one folder only one puts its files there.
    std::optional<core::StagedFolder> staged;
    // Creating the staging folder has its own handler so that this failure gets its own message;
    // the optional keeps the object alive for the writing step.
    try {
        staged.emplace(out);
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::engineError, "The folder " + out.string() + " can’t be made: " + e.code().message());
    }
    try {
        for (const auto& [name, bytes] : files) {
            core::writeFileAtomically(staged->path() / name, bytes);
            written.files.push_back(name);
        }
        // Comes after the last file is written, so the folder appears complete. The emptiness
        // check at the top can be out of date by now, which is why a refusal is handled here too.
        if (!staged->place())
            throw ServeError(EngineErrorCode::badRequest,
                             "The folder " + out.string() +
                                 " was taken by another writer while the export was written: it holds other files now, "
                                 "so the export was not put there.");
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::engineError, "The export can’t be written: " + std::string(e.what()));
    }
    return written;
}

}  // namespace qm::engine::out
