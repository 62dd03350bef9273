// Conversion of Sharadar's tables (declared in Convert.h).
//
// TICKERS gives each security (by permaticker) its ticker, name, exchange, category, sector,
// industry, currency and whether it is delisted; SEP (stocks) and SFP (funds) give the daily
// prices, which the vendor adjusts for splits: they are turned back into prices as traded with
// each row's closeunadj ÷ close. ACTIONS gives splits, dividends, spinoffs, mergers, the reason
// of a delisting and ticker changes, from which each security gets its earlier tickers; rows of
// ACTIONS and SP500 name a security by the ticker it carried on the row's day (or by today's).
// SP500 gives the index membership of "SP500": its "added" and "removed" rows change it, and its
// "historical" and "current" rows list every member on their day.
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "core/values/Decimal.h"
#include "engine/data/Convert.h"
#include "engine/data/IssueLog.h"
#include "engine/data/MappedFile.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/TextScan.h"

namespace qm::engine::data {

namespace fs = std::filesystem;
using core::ConvertReport;

namespace {

// The table whose file name holds `word` (as a word) and ends in .csv.
fs::path findTable(const fs::path& folder, std::string_view word) {
    std::error_code ec;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = lowerAscii(it->path().filename().string());
        if (name.empty() || name[0] == '.' || name.size() < 5 || name.substr(name.size() - 4) != ".csv") continue;
        std::string stem = name.substr(0, name.size() - 4);
        size_t start = 0;
        while (start <= stem.size()) {
            size_t end = stem.find_first_of("_-. ", start);
            if (end == std::string::npos) end = stem.size();
            if (stem.substr(start, end - start) == word) {
                found.push_back(it->path());
                break;
            }
            start = end + 1;
        }
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? fs::path() : found.front();
}

// Reads a vendor table row by row, cells found by header name.
class VendorTable {
public:
    VendorTable(const fs::path& path, IssueLog& log) : rel_(path.filename().string()), log_(log) {
        file_ = MappedFile(path);
        reader_.emplace(file_.text());
        std::string_view header;
        if (!reader_->next(header)) return;
        splitCells(header, ',', cells_, scratch_);
        for (size_t i = 0; i < cells_.size(); ++i) columns_[lowerAscii(trimmed(cells_[i]))] = i;
    }
    const std::string& name() const { return rel_; }
    bool has(const std::string& column) const { return columns_.count(column) > 0; }
    bool requireColumns(std::initializer_list<const char*> names) {
        bool ok = true;
        for (const char* n : names)
            if (!has(n)) {
                log_.error(rel_, 1, "MISSING_COLUMN", rel_ + " has no column “" + n + "”.");
                ok = false;
            }
        return ok;
    }
    bool next() {
        std::string_view line;
        while (reader_->next(line)) {
            if (trimmed(line).empty()) continue;
            if (splitCells(line, ',', cells_, scratch_)) return true;
        }
        return false;
    }
    std::string_view cell(const std::string& column) const {
        auto it = columns_.find(column);
        if (it == columns_.end() || it->second >= cells_.size()) return {};
        return trimmed(cells_[it->second]);
    }
    int64_t line() const { return reader_->lineNumber(); }

private:
    std::string rel_;
    IssueLog& log_;
    MappedFile file_;
    std::optional<LineReader> reader_;
    std::map<std::string, size_t> columns_;
    std::vector<std::string_view> cells_;
    std::vector<std::string> scratch_;
};

std::string exchangeCode(std::string_view raw) {
    std::string out;
    for (char c : upperAscii(raw)) out.push_back((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_');
    if (out.empty() || out[0] < 'A' || out[0] > 'Z') out = "X" + out;
    if (out.size() < 2) out += "X";
    return out.substr(0, 16);
}

// A split's ratio as num:den with a denominator of at most 1,000.
std::pair<int64_t, int64_t> ratioOf(int64_t micros) {
    int64_t num = micros, den = 1'000'000;
    int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    while (den > 1000 || num > 1'000'000) {
        num = (num + 5) / 10;
        den = (den + 5) / 10;
        if (den == 0) den = 1;
        g = std::gcd(num, den);
        if (g > 1) {
            num /= g;
            den /= g;
        }
    }
    return {num, den};
}

struct ActionRow {
    DayNumber day = 0;
    std::string action, ticker, contra;
    std::optional<int64_t> value;
    int64_t line = 0;
};

// A ticker change: on `day` the security named `from` is named `to`.
struct TickerChange {
    DayNumber day = 0;
    std::string from, to;
    friend auto operator<=>(const TickerChange&, const TickerChange&) = default;
};

// A security's ticker spans, back from its current ticker: each change into the ticker it carried
// then, before the day that ticker began, gives the one it carried before. Spans that would begin
// before its first bar are cut to it.
// The changes by the ticker they changed to.
using ChangesInto = std::map<std::string, std::vector<TickerChange>, std::less<>>;

std::vector<TickerSpan> tickerHistory(const std::string& current, DayNumber firstBar, const ChangesInto& changes) {
    std::vector<TickerSpan> back;  // latest first
    std::string ticker = current;
    DayNumber began = INT32_MAX;  // the day `ticker` began to be carried
    std::set<std::string> seen{current};
    while (true) {
        const TickerChange* into = nullptr;
        if (auto it = changes.find(ticker); it != changes.end())
            for (const auto& c : it->second)
                if (c.day < began && (!into || c.day > into->day)) into = &c;
        if (!into || into->day <= firstBar || !seen.insert(into->from).second) break;
        back.push_back({ticker, into->day, began == INT32_MAX ? std::nullopt : std::optional<DayNumber>(began - 1)});
        ticker = into->from;
        began = into->day;
    }
    back.push_back({ticker, firstBar, began == INT32_MAX ? std::nullopt : std::optional<DayNumber>(began - 1)});
    return {back.rbegin(), back.rend()};
}

// Which security a ticker named on a day: the one whose span of that ticker holds the day, else
// the one that carries it now (the vendor's tables name most rows by today's ticker).
class TickerIndex {
public:
    explicit TickerIndex(const std::vector<SecurityData>& securities) {
        for (size_t i = 0; i < securities.size(); ++i) {
            const auto& spans = securities[i].tickers;
            for (const auto& t : spans) byTicker_[t.ticker].push_back({t.from, t.to.value_or(INT32_MAX), i});
            if (!spans.empty()) current_.try_emplace(spans.back().ticker, i);
        }
    }
    std::optional<size_t> on(const std::string& ticker, DayNumber day) const {
        if (auto it = byTicker_.find(ticker); it != byTicker_.end())
            for (const auto& [from, to, index] : it->second)
                if (from <= day && day <= to) return index;
        if (auto it = current_.find(ticker); it != current_.end()) return it->second;
        return std::nullopt;
    }

private:
    std::map<std::string, std::vector<std::tuple<DayNumber, DayNumber, size_t>>> byTicker_;
    std::map<std::string, size_t> current_;
};

// One row of an index's table: a security added, removed, or listed as a member on the day (the
// rows of current and of historical members).
struct IndexEvent {
    enum Kind { added, listed, removed };  // the order of a day's rows
    DayNumber day = 0;
    Kind kind = added;
    int64_t id = -1;  // -1: a ticker no security carried
};

// Memberships from an index's rows. The days with listing rows are snapshots of the whole index.
// A security that is listed or removed without having been added had joined after the last
// snapshot that did not list it (or, before every snapshot, when the table begins); a listing
// after its removal makes it a member again.
std::vector<Membership> membershipsOf(std::vector<IndexEvent> events) {
    std::vector<Membership> out;
    if (events.empty()) return out;
    DayNumber tableFirst = INT32_MAX;
    std::set<DayNumber> snapshots;
    for (const auto& e : events) {
        tableFirst = std::min(tableFirst, e.day);
        if (e.kind == IndexEvent::listed) snapshots.insert(e.day);
    }
    // The first day a member on `day` with no record of joining could have joined.
    auto joinedBy = [&](DayNumber day, std::optional<DayNumber> notBefore) {
        auto it = snapshots.lower_bound(day);
        DayNumber from = it == snapshots.begin() ? tableFirst : *std::prev(it) + 1;
        return notBefore ? std::max(from, *notBefore) : from;
    };
    std::erase_if(events, [](const IndexEvent& e) { return e.id < 0; });
    std::sort(events.begin(), events.end(), [](const IndexEvent& a, const IndexEvent& b) {
        return std::tie(a.id, a.day, a.kind) < std::tie(b.id, b.day, b.kind);
    });
    for (size_t i = 0; i < events.size();) {
        const int64_t id = events[i].id;
        std::optional<DayNumber> since, leftOn;
        for (; i < events.size() && events[i].id == id; ++i) {
            const IndexEvent& e = events[i];
            switch (e.kind) {
                case IndexEvent::added:
                    if (!since) since = e.day;
                    break;
                case IndexEvent::listed:
                    if (!since) since = joinedBy(e.day, leftOn);
                    break;
                case IndexEvent::removed:
                    if (!since && !leftOn) since = joinedBy(e.day, std::nullopt);
                    if (since && *since < e.day) out.push_back({"", id, *since, e.day - 1});
                    since.reset();
                    leftOn = e.day;
                    break;
            }
        }
        if (since) out.push_back({"", id, *since, std::nullopt});
    }
    return out;
}

}  // namespace

ConvertReport convertSharadarTables(const core::ConvertParams& p, const ReadControl& control) {
    ConvertReport report;
    IssueLog log(false);
    const fs::path src = p.src;
    std::error_code ec;
    if (!fs::is_directory(src, ec)) throw DataError("NOT_FOUND", "There is no folder " + p.src + " to convert.");
    const fs::path tickersPath = findTable(src, "tickers");
    const fs::path sepPath = findTable(src, "sep");
    const fs::path actionsPath = findTable(src, "actions");
    const fs::path sfpPath = findTable(src, "sfp");
    const fs::path sp500Path = findTable(src, "sp500");
    for (const auto& [path, name] : {std::pair{tickersPath, "TICKERS"}, {sepPath, "SEP"}, {actionsPath, "ACTIONS"}})
        if (path.empty())
            log.error(std::string(name), 0, "MISSING_FILE", std::string("The folder has no ") + name + " table.");
    auto refuseNow = [&] {
        report.issues = log.issues();
        std::string first;
        for (const auto& i : report.issues)
            if (i.severity == core::Severity::error) {
                first = i.message;
                break;
            }
        throw DataError("IMPORT_ERROR", "The Sharadar tables can’t be converted: " + first, report.toJson());
    };
    if (log.hasErrors()) refuseNow();

    MarketData data;
    std::map<std::string, size_t> byTicker;  // ticker -> position
    std::map<std::string, std::string> tableOf;  // ticker -> SEP or SFP
    {
        VendorTable t(tickersPath, log);
        ++report.files;
        if (!t.requireColumns({"permaticker", "ticker", "name"})) refuseNow();
        while (t.next()) {
            std::string table = upperAscii(t.cell("table"));
            if (!table.empty() && table != "SEP" && table != "SFP") continue;
            auto id = parseInteger(t.cell("permaticker"));
            std::string ticker = upperAscii(t.cell("ticker"));
            if (!id || ticker.empty()) {
                log.row(t.name(), t.line(), "BAD_ROW", "A row without a permaticker or ticker was skipped.");
                ++report.skipped;
                continue;
            }
            if (byTicker.count(ticker)) continue;
            SecurityData s;
            s.id = *id;
            s.name = std::string(t.cell("name"));
            std::string category = lowerAscii(t.cell("category"));
            s.kind = table == "SFP" || category.find("etf") != std::string::npos || category.find("etn") != std::string::npos ||
                             category.find("fund") != std::string::npos
                         ? SecurityKind::etf
                         : SecurityKind::stock;
            s.exchange = t.cell("exchange").empty() ? "US" : exchangeCode(t.cell("exchange"));
            std::string currency = upperAscii(t.cell("currency"));
            s.currency = currency.size() == 3 ? currency : "USD";
            s.sector = std::string(t.cell("sector"));
            s.industry = std::string(t.cell("industry"));
            if (upperAscii(t.cell("isdelisted")) == "Y") {
                if (auto last = parseIsoDay(t.cell("lastpricedate"))) s.delisting = Delisting{*last, "delisted"};
            }
            s.tickers.push_back({ticker, 0, std::nullopt});
            byTicker[ticker] = data.securities.size();
            tableOf[ticker] = table;
            data.securities.push_back(std::move(s));
        }
    }
    int64_t bars = 0;
    for (const fs::path& pricePath : {sepPath, sfpPath}) {
        if (pricePath.empty()) continue;
        VendorTable t(pricePath, log);
        ++report.files;
        if (!t.requireColumns({"ticker", "date", "open", "high", "low", "close", "volume"})) continue;
        const bool hasUnadjusted = t.has("closeunadj");
        int64_t rows = 0;
        while (t.next()) {
            if ((++rows & 0xFFFF) == 0 && control.cancelled && control.cancelled()) throw DataError("CANCELLED", "Cancelled.");
            auto it = byTicker.find(upperAscii(t.cell("ticker")));
            if (it == byTicker.end()) {
                log.row(t.name(), t.line(), "UNKNOWN_TICKER", "The ticker " + std::string(t.cell("ticker")) + " is not in TICKERS.");
                ++report.skipped;
                continue;
            }
            auto day = parseIsoDay(t.cell("date"));
            auto o = parseMicros(t.cell("open")), h = parseMicros(t.cell("high")), l = parseMicros(t.cell("low")),
                 c = parseMicros(t.cell("close"));
            auto v = parseWhole(t.cell("volume"));
            if (!day || !o || !h || !l || !c || !v || *c <= 0 || *l <= 0 || *h < *l || *v < 0) {
                log.row(t.name(), t.line(), "BAD_ROW", "Line " + std::to_string(t.line()) + " has a bad date, price or volume.");
                ++report.skipped;
                continue;
            }
            // Back to prices as traded.
            __int128 num = 1, den = 1;
            if (hasUnadjusted) {
                if (auto raw = parseMicros(t.cell("closeunadj")); raw && *raw > 0) {
                    num = *raw;
                    den = *c;
                }
            }
            auto scale = [&](int64_t x) { return static_cast<int64_t>(core::divideRoundHalfEven(__int128(x) * num, den)); };
            auto sv = [&](int64_t x) { return static_cast<int64_t>(core::divideRoundHalfEven(__int128(x) * den, num)); };
            SecurityData& s = data.securities[it->second];
            const int64_t so = scale(*o), sh = scale(*h), sl = scale(*l), sc = scale(*c);
            s.addBar(*day, so, std::max({sh, so, sc}), std::min({sl, so, sc}), sc, sv(*v));
            ++bars;
        }
    }
    // ACTIONS is read whole first: its ticker changes give each security its earlier tickers, by
    // which the other rows (and SP500's) name it on their day.
    std::vector<ActionRow> actionRows;
    if (!actionsPath.empty()) {
        VendorTable t(actionsPath, log);
        ++report.files;
        if (t.requireColumns({"date", "action", "ticker"})) {
            while (t.next()) {
                auto day = parseIsoDay(t.cell("date"));
                std::string ticker = upperAscii(t.cell("ticker"));
                if (!day || ticker.empty()) {
                    log.row(t.name(), t.line(), "BAD_ROW", "A row without a date or ticker was skipped.");
                    continue;
                }
                actionRows.push_back({*day, lowerAscii(t.cell("action")), std::move(ticker),
                                      upperAscii(t.cell("contraticker")), parseMicros(t.cell("value")), t.line()});
            }
        }
    }
    std::set<TickerChange> changeSet;  // each change once, though both of its rows name it
    for (const auto& r : actionRows) {
        if (r.contra.empty() || r.contra == r.ticker) continue;
        if (r.action == "tickerchangefrom") changeSet.insert({r.day, r.contra, r.ticker});
        else if (r.action == "tickerchangeto") changeSet.insert({r.day, r.ticker, r.contra});
    }
    ChangesInto changes;
    for (const auto& c : changeSet) changes[c.to].push_back(c);

    // Securities without prices are left out; the others carry their tickers from their first bar.
    std::vector<SecurityData> kept;
    for (auto& s : data.securities) {
        if (s.date.empty()) continue;
        const DayNumber first = *std::min_element(s.date.begin(), s.date.end());
        const DayNumber last = *std::max_element(s.date.begin(), s.date.end());
        s.tickers = tickerHistory(s.tickers.front().ticker, first, changes);
        if (s.delisting) s.tickers.back().to = std::max(last, s.delisting->date);
        kept.push_back(std::move(s));
    }
    data.securities = std::move(kept);
    const TickerIndex names(data.securities);

    for (const auto& r : actionRows) {
        if (r.action == "tickerchangefrom" || r.action == "tickerchangeto") continue;
        auto at = names.on(r.ticker, r.day);
        if (!at) continue;
        SecurityData& s = data.securities[*at];
        Action a;
        a.date = r.day;
        if (r.action == "split" && r.value && *r.value > 0 && *r.value != 1'000'000) {
            a.kind = ActionKind::split;
            std::tie(a.num, a.den) = ratioOf(*r.value);
            if (a.num == a.den || a.num <= 0) continue;
        } else if (r.action == "dividend" && r.value && *r.value >= 0) {
            a.kind = ActionKind::dividend;
            a.amount = *r.value;
        } else if (r.action == "spinoff" || r.action == "spinoffdividend") {
            a.kind = ActionKind::spinoff;
        } else if (r.action == "acquisitionby" || r.action == "mergerfrom") {
            a.kind = ActionKind::merger;
            if (s.delisting) s.delisting->reason = "acquired";
        } else {
            if (s.delisting && (r.action == "bankruptcyliquidation" || r.action == "voluntarydelisting" ||
                                r.action == "regulatorydelisting"))
                s.delisting->reason = r.action;
            continue;
        }
        if (std::find(s.actions.begin(), s.actions.end(), a) == s.actions.end()) s.actions.push_back(a);
    }
    if (!sp500Path.empty()) {
        VendorTable t(sp500Path, log);
        ++report.files;
        if (t.requireColumns({"date", "action", "ticker"})) {
            std::vector<IndexEvent> events;
            while (t.next()) {
                auto day = parseIsoDay(t.cell("date"));
                if (!day) continue;
                const std::string action = lowerAscii(t.cell("action"));
                IndexEvent::Kind kind;
                if (action == "added") kind = IndexEvent::added;
                else if (action == "removed") kind = IndexEvent::removed;
                else if (action == "current" || action == "historical") kind = IndexEvent::listed;
                else continue;
                auto at = names.on(upperAscii(t.cell("ticker")), *day);
                events.push_back({*day, kind, at ? data.securities[*at].id : -1});
            }
            auto members = membershipsOf(events);
            for (auto& m : members) m.index = "SP500";
            data.members.insert(data.members.end(), members.begin(), members.end());
        }
    }
    report.securities = static_cast<int64_t>(data.securities.size());
    report.bars = bars;
    if (data.securities.empty() && !log.hasErrors()) log.error("", 0, "NO_BARS", "The tables hold no prices that could be read.");
    if (log.hasErrors()) refuseNow();
    report.notes.push_back("Sharadar’s prices are adjusted for splits; they were turned back into prices as traded, "
                           "and splits and dividends come from the ACTIONS table.");
    data.finish();
    writeImportFolder(data, p.out, control.threads);
    report.issues = log.issues();
    return report;
}

}  // namespace qm::engine::data
