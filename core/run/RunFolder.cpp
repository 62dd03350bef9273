#include "core/run/RunFolder.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/csv/CSVWriter.h"
#include "core/io/Files.h"
#include "core/io/KeptThreads.h"
#include "core/io/Sha256.h"
#include "core/json/JsonError.h"
#include "core/run/RunLookups.h"

namespace qm::core {

namespace fs = std::filesystem;

namespace {

bool exists(const fs::path& folder, const char* name) {
    std::error_code ec;
    return fs::symlink_status(folder / name, ec).type() != fs::file_type::not_found && !ec;
}

std::string readWhole(const fs::path& folder, const char* name) {
    try {
        return readRegularFile(folder / name);
    } catch (const std::system_error& e) {
        throw RunFileError(name, 0, e.code().message());
    }
}

template <class T>
T readJsonFile(const fs::path& folder, const char* name) {
    const std::string bytes = readWhole(folder, name);
    try {
        return readJson<T>(bytes);
    } catch (const RunFileError&) {
        throw;
    } catch (const std::exception& e) {
        throw RunFileError(name, 0, describe(e));
    }
}

template <class T>
std::optional<T> readOptionalJson(const fs::path& folder, const char* name) {
    if (!exists(folder, name)) return std::nullopt;
    return readJsonFile<T>(folder, name);
}

CSVFile openCSV(const fs::path& folder, std::string_view name, std::string_view header,
                const std::vector<std::string_view>& extras = {}) {
    const std::string file(name);
    return CSVFile::fromBytes(file, readWhole(folder, file.c_str()), header, extras);
}

// The files in the order `read` takes them, so a damaged folder names the same file either way.
const std::vector<std::string> kReadOrder = {
    "symbols.json",   "config.json",   "daily.csv",       "fills.csv",     "trades.csv",
    "orders.csv",     "events.csv",    "summary.json",    "bootstrap.json", "random.json",
    "stress.json",    "capacity.json", "warnings.json",   "assumptions.json", "script.qlm",
    "params.json",    "lines.json",    "benchmark.csv",   "portfolio.json", "correlation.json",
    "strategies.csv"};

// The files every run folder holds beside its manifest, in read order.
const std::vector<std::string> kRequiredFiles = {"symbols.json", "config.json", "daily.csv", "fills.csv",
                                                 "trades.csv", "orders.csv", "events.csv", "warnings.json",
                                                 "assumptions.json"};

}  // namespace

const std::vector<std::string>& RunFolder::fileOrder() { return kReadOrder; }

RunFolder RunFolder::read(const fs::path& folder) {
    RunFolder r;
    r.url = folder;
    r.manifest = readJsonFile<RunManifest>(folder, "manifest.json");
    if (r.manifest.files)
        if (auto bad = firstUnstamped(*r.manifest.files, kRequiredFiles)) throw RunFileError(bad->first, 0, bad->second);
    if (auto bad = r.manifest.firstMismatch(folder, kReadOrder)) throw RunFileError(bad->first, 0, bad->second);
    r.symbols = readJsonFile<std::vector<SecurityInfo>>(folder, "symbols.json");
    std::stable_sort(r.symbols.begin(), r.symbols.end(),
                     [](const SecurityInfo& a, const SecurityInfo& b) { return a.id < b.id; });
    r.config = readJsonFile<EngineConfig>(folder, "config.json");

    const RunLookups lookups = RunLookups::of(r.symbols, r.currency());
    r.daily = DailyRow::readFile(openCSV(folder, DailyRow::fileName, DailyRow::header, DailyRow::extras()));
    r.fills = FillRow::readFile(openCSV(folder, FillRow::fileName, FillRow::header), lookups);
    r.trades = TradeRow::readFile(openCSV(folder, TradeRow::fileName, TradeRow::header), lookups);
    r.orders = OrderRow::readFile(openCSV(folder, OrderRow::fileName, OrderRow::header), lookups);
    r.events = EventRow::readFile(openCSV(folder, EventRow::fileName, EventRow::header), lookups);
    r.putTradesOnHeldBasis();

    r.metrics = readOptionalJson<Metrics>(folder, "summary.json");
    r.monteCarlo = readOptionalJson<MonteCarlo>(folder, "bootstrap.json");
    r.randomEntries = readOptionalJson<RandomEntries>(folder, "random.json");
    r.stressTests = readOptionalJson<StressTests>(folder, "stress.json");
    r.capacityTest = readOptionalJson<CapacityTest>(folder, "capacity.json");
    r.warnings = readJsonFile<std::vector<RunWarning>>(folder, "warnings.json");
    r.assumptions = readJsonFile<Assumptions>(folder, "assumptions.json");
    if (exists(folder, "script.qlm")) {
        std::string text = readWhole(folder, "script.qlm");
        if (utf8Lossy(text) != text) throw RunFileError("script.qlm", 0, "the file is not UTF-8 text");
        r.script = std::move(text);
    }
    r.params = readOptionalJson<std::map<std::string, double>>(folder, "params.json");
    r.lines = readOptionalJson<LineResults>(folder, "lines.json");
    if (exists(folder, "benchmark.csv"))
        r.benchmark = EquityPoint::readFile(openCSV(folder, EquityPoint::fileName, EquityPoint::header));

    if (r.config.portfolio) {
        auto summary = readOptionalJson<RunPortfolio::Summary>(folder, "summary.json");
        auto spec = readOptionalJson<PortfolioSpec>(folder, "portfolio.json");
        auto correlation = readOptionalJson<RunPortfolio::Correlation>(folder, "correlation.json");
        std::vector<std::vector<Money>> values;
        if (exists(folder, "strategies.csv"))
            values = RunPortfolio::strategyValues(folder / std::string(RunPortfolio::valuesFileName));
        r.portfolio = RunPortfolio::make(r.config, summary, spec, std::move(correlation), std::move(values));
    }
    return r;
}

namespace {

using HolderKey = std::pair<int64_t, int64_t>;  // strategy (-1 when absent), security

HolderKey holderOf(const std::optional<int64_t>& strategy, SecurityID security) {
    return {strategy.value_or(-1), security.rawValue};
}

// The fills of `trade` among `fills` and `trades` of its own security and strategy (both in file
// order): by side and day, a day shared with a neighbouring trade divided at that day's last
// closing fill.
std::vector<const FillRow*> fillsOfTrade(const TradeRow& trade, const std::vector<const FillRow*>& fills,
                                         const std::vector<const TradeRow*>& trades) {
    const bool isLong = trade.direction == Direction::long_;
    const Side closing = isLong ? Side::sell : Side::cover;
    auto ours = [&](const FillRow& f) {
        return isLong ? (f.side == Side::buy || f.side == Side::sell) : (f.side == Side::short_ || f.side == Side::cover);
    };
    bool entryShared = false, exitShared = false;
    for (const TradeRow* t : trades) {
        if (*t == trade || t->direction != trade.direction) continue;
        if (t->exit && t->exit->day == trade.entry.day) entryShared = true;
        if (trade.exit && t->entry.day == trade.exit->day) exitShared = true;
    }
    // The seq of the day's last closing fill among the candidates, if any.
    auto lastClose = [&](const Day& day) {
        std::optional<int64_t> seq;
        for (const FillRow* f : fills)
            if (ours(*f) && f->moment.day == day && f->side == closing) seq = f->seq;
        return seq;
    };
    const std::optional<int64_t> entryCut = entryShared ? lastClose(trade.entry.day) : std::nullopt;
    const std::optional<int64_t> exitCut = exitShared ? lastClose(trade.exit->day) : std::nullopt;
    std::vector<const FillRow*> out;
    for (const FillRow* f : fills) {
        if (!ours(*f) || f->moment.day < trade.entry.day) continue;
        if (trade.exit && trade.exit->day < f->moment.day) continue;
        if (entryShared && f->moment.day == trade.entry.day && entryCut && f->seq <= *entryCut) continue;
        if (exitShared && trade.exit && f->moment.day == trade.exit->day && (!exitCut || f->seq > *exitCut)) continue;
        out.push_back(f);
    }
    return out;
}

// The price per step of `steps` worth `value` (sum of steps x price micros), when it differs from
// `stored` by more than a tenth of a percent: a split's ratio is never that close to one, so a
// price already on the held basis is never touched by rounding.
std::optional<Money> heldBasisPrice(__int128 value, int64_t steps, Money stored) {
    if (steps <= 0 || value <= 0) return std::nullopt;
    const __int128 price = value / steps;
    if (price > std::numeric_limits<int64_t>::max()) return std::nullopt;
    const __int128 diff = price > stored.micros ? price - stored.micros : stored.micros - price;
    if (diff * 1000 <= price) return std::nullopt;
    return Money{static_cast<int64_t>(price)};
}

}  // namespace

std::vector<FillRow> RunFolder::fillsOf(const TradeRow& trade) const {
    std::vector<const FillRow*> mine;
    for (const auto& f : fills)
        if (f.security == trade.security && f.strategy == trade.strategy) mine.push_back(&f);
    std::vector<const TradeRow*> neighbours;
    for (const auto& t : trades)
        if (t.security == trade.security && t.strategy == trade.strategy) neighbours.push_back(&t);
    std::vector<FillRow> out;
    for (const FillRow* f : fillsOfTrade(trade, mine, neighbours)) out.push_back(*f);
    return out;
}

void RunFolder::putTradesOnHeldBasis() {
    // Only a trade whose security split while it was held can be on another basis.
    std::map<HolderKey, std::vector<Day>> splitDays;
    for (const auto& e : events)
        if (e.kind == EventKind::split && e.security) splitDays[holderOf(e.strategy, *e.security)].push_back(e.moment.day);
    if (splitDays.empty()) return;
    std::map<HolderKey, std::vector<const FillRow*>> fillsBy;
    std::map<HolderKey, std::vector<const TradeRow*>> tradesBy;
    for (const auto& f : fills)
        if (splitDays.count(holderOf(f.strategy, f.security))) fillsBy[holderOf(f.strategy, f.security)].push_back(&f);
    for (const auto& t : trades)
        if (splitDays.count(holderOf(t.strategy, t.security))) tradesBy[holderOf(t.strategy, t.security)].push_back(&t);
    std::vector<std::pair<TradeRow*, std::pair<std::optional<Money>, std::optional<Money>>>> changes;
    for (auto& t : trades) {
        const auto days = splitDays.find(holderOf(t.strategy, t.security));
        if (days == splitDays.end()) continue;
        const bool heldThrough = std::any_of(days->second.begin(), days->second.end(), [&](const Day& d) {
            return t.entry.day < d && (!t.exit || !(t.exit->day < d));
        });
        if (!heldThrough) continue;
        const HolderKey key = holderOf(t.strategy, t.security);
        const bool isLong = t.direction == Direction::long_;
        __int128 bought = 0, sold = 0;
        for (const FillRow* f : fillsOfTrade(t, fillsBy[key], tradesBy[key])) {
            const __int128 v = static_cast<__int128>(f->qty.steps) * f->price.micros;
            if (f->side == (isLong ? Side::buy : Side::short_)) bought += v;
            else sold += v;
        }
        std::optional<Money> entry = heldBasisPrice(bought, t.qty.steps, t.entryPrice);
        std::optional<Money> exit;
        if (t.exit && t.exitPrice) exit = heldBasisPrice(sold, t.qty.steps, *t.exitPrice);
        if (entry || exit) changes.push_back({&t, {entry, exit}});
    }
    // Changed only once every trade has been looked at, so that neighbours compare as read.
    for (auto& [t, prices] : changes) {
        if (prices.first) t->entryPrice = *prices.first;
        if (prices.second) t->exitPrice = *prices.second;
    }
}

const SecurityInfo* RunFolder::security(SecurityID id) const {
    size_t low = 0, high = symbols.size();
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (symbols[mid].id < id) low = mid + 1;
        else high = mid;
    }
    return low < symbols.size() && symbols[low].id == id ? &symbols[low] : nullptr;
}

std::optional<std::string> RunFolder::ticker(SecurityID id, const Day& day) const {
    const SecurityInfo* s = security(id);
    return s ? s->ticker(day) : std::nullopt;
}

namespace {

// Runs the tasks at once, each on a thread of its own (kept threads; the last on this one), and
// waits for them all; a failure is rethrown, the first task's in the list first (`first` before
// `tasks`).
void sideBySide(std::vector<std::function<void()>> first, std::vector<std::function<void()>> tasks) {
    tasks.insert(tasks.begin(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
    if (tasks.empty()) return;
    std::vector<KeptTask> others;
    for (size_t i = 0; i + 1 < tasks.size(); ++i) others.emplace_back(std::move(tasks[i]));
    std::exception_ptr last;
    try {
        tasks.back()();
    } catch (...) {
        last = std::current_exception();
    }
    for (auto& f : others) f.wait();
    for (auto& f : others) f.get();
    if (last) std::rethrow_exception(last);
}

void put(const fs::path& folder, const char* name, const std::string& bytes) {
    writeFileAtomically(folder / name, bytes);
}

// Quantities are written as steps; they read back only with the decimals "symbols.json" gives.
void checkDecimals(const RunLookups& lookups, const char* file, SecurityID id, const Quantity& q) {
    if (q.decimals != lookups.decimalsOf(id))
        throw CSVWriteError(std::string(file) + ": a quantity of security " + id.description() + " in " +
                            std::to_string(q.decimals) + " decimals where its symbol has " +
                            std::to_string(lookups.decimalsOf(id)));
}

template <class Row>
bool anyStrategy(const std::vector<Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.strategy.has_value(); });
}

// Rows of a table to a part of it: about two megabytes of text, a few milliseconds of work (a
// trade's row is about 105 bytes, an order's 75, a fill's 60).
template <class Row>
constexpr size_t kRowsPerPart = 36'000;
template <>
constexpr size_t kRowsPerPart<OrderRow> = 28'000;
template <>
constexpr size_t kRowsPerPart<TradeRow> = 19'000;

// A large table is encoded in parts side by side: the first part goes to `sink` as it is encoded,
// each later one is encoded into memory on a thread of its own and handed to `sink` after the
// parts before it, so that the file's bytes are those of one pass over the rows.
// `encode(rows, withHeader, sink)` encodes a part, into its answer when `sink` is null.
template <class Row, class Encode>
void encodeInParts(const std::vector<Row>& rows, const CSVWriter::Sink& sink, const Encode& encode) {
    constexpr size_t kMostParts = 3;
    const size_t parts = std::clamp<size_t>(rows.size() / kRowsPerPart<Row>, 1, kMostParts);
    const size_t each = (rows.size() + parts - 1) / parts;
    const std::span<const Row> all(rows);
    auto part = [&](size_t p) {
        const size_t from = std::min(p * each, all.size());
        return all.subspan(from, std::min(each, all.size() - from));
    };
    std::vector<std::string> encoded(parts);
    std::vector<KeptTask> later;
    for (size_t p = 1; p < parts; ++p)
        later.emplace_back([&encode, &bytes = encoded[p], rows = part(p)] { bytes = encode(rows, false, CSVWriter::Sink()); });
    encode(part(0), true, sink);
    for (size_t p = 1; p < parts; ++p) {
        later[p - 1].get();
        sink(std::exchange(encoded[p], std::string()));
    }
}

// One of the large tables, in parts (encodeInParts), with its strategy column when a portfolio's
// run or any row has a strategy.
template <class Row>
void encodeTable(const std::vector<Row>& rows, bool portfolioRun, const CSVWriter::Sink& sink) {
    const bool withStrategy = portfolioRun || anyStrategy(rows);
    encodeInParts(rows, sink, [withStrategy](std::span<const Row> part, bool withHeader, const CSVWriter::Sink& to) {
        return Row::fileBytes(part, withStrategy, to, withHeader);
    });
}

}  // namespace

RunManifest RunFolder::write(const fs::path& folder, const std::optional<Json>& summaryJson) const {
    PendingSyncs later;
    const auto written = writeFiles(folder, summaryJson, &later);
    later.sync();
    RunManifest m = stampedManifest(folder, written);
    writeManifest(folder, m);
    return m;
}

RunManifest RunFolder::stampedManifest(const fs::path& folder, const std::map<std::string, FileStamp>& written) const {
    RunManifest m = manifest;
    m.files = stampFiles(folder, written);
    return m;
}

void RunFolder::writeManifest(const fs::path& folder, const RunManifest& m) { put(folder, "manifest.json", manifestBytes(m)); }

std::string RunFolder::manifestBytes(const RunManifest& m) { return dumpCompact(m.toJson()) + "\n"; }

std::map<std::string, FileStamp> RunFolder::writeFiles(const fs::path& folder, const std::optional<Json>& summaryJson,
                                                       PendingSyncs* later, const std::function<void()>& alongside) const {
    std::vector<SecurityInfo> sorted = symbols;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SecurityInfo& a, const SecurityInfo& b) { return a.id < b.id; });
    const RunLookups lookups = RunLookups::of(sorted, currency());

    // The five tables are encoded side by side, each streamed through a fixed buffer into a hidden
    // file beside its name; they are put in place only once every one of them is whole, so a row
    // that can't be written leaves the folder as it was. Each table's quantities are checked against
    // their symbols' decimals first, on its own thread; the first table that fails (fills, trades,
    // orders, events) names the fault.
    const bool portfolioRun = config.portfolio.has_value();
    const bool madeFolder = fs::create_directories(folder);
    std::optional<StagedFile> dailyFile, fillFile, tradeFile, orderFile, eventFile;
    std::map<std::string, FileStamp> written;
    for (const char* name : {"daily.csv", "fills.csv", "trades.csv", "orders.csv", "events.csv"}) written[name];
    // Each table is hashed as it goes out, into its own stamp (made above, so the threads only
    // write into their own entries).
    auto stream = [&](std::optional<StagedFile>& file, const char* name, auto&& encode) {
        file.emplace(folder / name, later);
        StagedFile& out = *file;
        Sha256 hash;
        int64_t size = 0;
        encode([&](std::string_view bytes) {
            out.write(bytes);
            hash.bytes(bytes.data(), bytes.size());
            size += static_cast<int64_t>(bytes.size());
        });
        out.close();
        written.at(name) = FileStamp{size, hash.hex()};
    };
    // The files that don't wait for the figures are made beside the tables, under hidden names
    // as the tables are, and put in place with them.
    struct Beside {
        const char* name = nullptr;
        std::optional<StagedFile> file;
        FileStamp stamp;
    };
    std::deque<Beside> beside;  // a file's place never moves while the others are added
    auto stageBeside = [&] {
        auto stage = [&](const char* name, const std::string& bytes) {
            Beside& b = beside.emplace_back();
            b.name = name;
            b.file.emplace(folder / name, later);
            b.file->write(bytes);
            b.file->close();
            b.stamp = FileStamp::of(bytes);
        };
        auto stageJson = [&](const char* name, const Json& j) { stage(name, dumpCompact(j) + "\n"); };
        stageJson("symbols.json", core::toJson(sorted));
        stage("config.json", config.toJson().dump(2) + "\n");
        stageJson("warnings.json", core::toJson(warnings));
        stageJson("assumptions.json", assumptions.toJson());
        if (script) stage("script.qlm", *script);
        if (params) stageJson("params.json", core::toJson(*params));
        if (lines) stageJson("lines.json", lines->toJson());
        if (benchmark) stage("benchmark.csv", EquityPoint::fileBytes(*benchmark));
        if (portfolio) {
            if (portfolio->correlation) stageJson("correlation.json", portfolio->correlation->toJson());
            if (!portfolio->values.empty()) {
                std::vector<Day> days;
                for (const auto& d : daily) days.push_back(d.day);
                stage("strategies.csv", RunPortfolio::strategyValuesBytes(days, portfolio->values));
            }
        }
    };
    std::vector<std::function<void()>> tasks;
    if (alongside) tasks.push_back(alongside);
    try {
        sideBySide(std::move(tasks), {
            [&] { stream(dailyFile, "daily.csv", [&](const auto& sink) { DailyRow::fileBytes(daily, false, sink); }); },
            [&] {
                for (const auto& f : fills) {
                    checkDecimals(lookups, "fills.csv", f.security, f.qty);
                    checkDecimals(lookups, "fills.csv", f.security, f.requested);
                }
                stream(fillFile, "fills.csv", [&](const auto& sink) { encodeTable<FillRow>(fills, portfolioRun, sink); });
            },
            [&] {
                for (const auto& t : trades) checkDecimals(lookups, "trades.csv", t.security, t.qty);
                stream(tradeFile, "trades.csv", [&](const auto& sink) { encodeTable<TradeRow>(trades, portfolioRun, sink); });
            },
            [&] {
                for (const auto& o : orders) checkDecimals(lookups, "orders.csv", o.security, o.qty);
                stream(orderFile, "orders.csv", [&](const auto& sink) { encodeTable<OrderRow>(orders, portfolioRun, sink); });
            },
            [&] {
                for (const auto& e : events)
                    if (e.qty) {
                        if (e.security) checkDecimals(lookups, "events.csv", *e.security, *e.qty);
                        else if (e.qty->decimals != 0) throw CSVWriteError("events.csv: a quantity in decimals without a security");
                    }
                stream(eventFile, "events.csv",
                       [&](const auto& sink) { EventRow::fileBytes(events, portfolioRun || anyStrategy(events), sink); });
            },
            stageBeside,
        });
    } catch (...) {
        for (auto* f : {&dailyFile, &fillFile, &tradeFile, &orderFile, &eventFile}) f->reset();
        beside.clear();
        std::error_code ignored;
        if (madeFolder) fs::remove(folder, ignored);  // only ever empty here
        throw;
    }

    auto putStamped = [&](const char* name, const std::string& bytes) {
        writeFileAtomically(folder / name, bytes, later);
        written[name] = FileStamp::of(bytes);
    };
    auto putJsonStamped = [&](const char* name, const Json& j) { putStamped(name, dumpCompact(j) + "\n"); };
    for (auto* f : {&dailyFile, &fillFile, &tradeFile, &orderFile, &eventFile}) (*f)->commit();
    for (auto& b : beside) {
        b.file->commit();
        written[b.name] = b.stamp;
    }
    if (summaryJson) putJsonStamped("summary.json", *summaryJson);
    else if (metrics) putJsonStamped("summary.json", metrics->toJson());
    if (monteCarlo) putJsonStamped("bootstrap.json", monteCarlo->toJson());
    if (randomEntries) putJsonStamped("random.json", randomEntries->toJson());
    if (stressTests) putJsonStamped("stress.json", stressTests->toJson());
    if (capacityTest) putJsonStamped("capacity.json", capacityTest->toJson());
    return written;
}

}  // namespace qm::core
