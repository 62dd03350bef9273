/*
 * Gathers what a live account's page needs into one value. read() takes the engine's answer, stops
 * there without a replay, and otherwise adds the two run folders, the match rows and the fill
 * numbers; load() runs it on a worker thread. The fill numbers are keyed by day, security and
 * side, the same key fillNumbers() builds from a match row to find the fills behind it. CurveKey
 * condenses the daily rows into four numbers that can be compared and hashed.
 */
#include "kit/Results/LiveLoaded.h"

#include "core/io/Utf8.h"

#include <QtConcurrent/QtConcurrentRun>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include "kit/Model/RegularFile.h"
#include "kit/Results/RunAnalysis.h"

namespace qm::kit {

namespace {

// An optional "+" or "-" and ASCII digits only, within 64 bits.
std::optional<int64_t> liveFillInteger(std::string_view field) {
    const bool sign = !field.empty() && (field.front() == '+' || field.front() == '-');
    // Checking the digits after the sign rejects "+-5", which would read as -5 once the "+" is
    // removed for from_chars.
    const std::string_view digits = sign ? field.substr(1) : field;
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // The parse takes a "-" but no "+".
    if (field.front() == '+') field.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

}  // namespace

std::map<LiveLoaded::MatchKey, std::vector<int64_t>> LiveLoaded::inputFills(std::string_view text) {
    std::map<MatchKey, std::vector<int64_t>> out;
    bool header = true;
    size_t start = 0;
    while (start <= text.size()) {
        // Read as user-perceived characters, "\r\n" is one character that ends no line.
        size_t end = text.find('\n', start);
        while (end != std::string_view::npos && end > 0 && text[end - 1] == '\r') end = text.find('\n', end + 1);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // The first line that isn't empty is dropped unparsed as the header.
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string_view> fields;
        size_t from = 0;
        // Only four fields are cut out; later columns are ignored. "7,2024-03-05,42,BUY,100" files
        // number 7 under March 5, security 42, buy side.
        while (fields.size() < 4) {
            size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma == std::string_view::npos ? line.size() - from : comma - from));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        if (fields.size() < 4) continue;
        auto number = liveFillInteger(fields[0]);
        auto day = core::Day::fromIso(fields[1]);
        auto security = liveFillInteger(fields[2]);
        if (!number || !day || !security) continue;
        // Side text other than exactly "BUY" counts as the sell side.
        out[MatchKey{*day, core::SecurityID{*security}, fields[3] == "BUY"}].push_back(*number);
    }
    return out;
}

LiveLoaded LiveLoaded::read(const LiveAccountEntry& account, core::LiveShow show) {
    LiveLoaded loaded;
    loaded.show = std::move(show);
    if (!account.hasReplay()) return loaded;
    auto replay = std::make_shared<const core::RunFolder>(readRunFolder(account.replay()));
    std::shared_ptr<const core::RunFolder> backtest;
    // The backtest is optional: an error of any kind leaves the pointer null and the load goes on,
    // unlike one in the replay above.
    try {
        backtest = std::make_shared<const core::RunFolder>(readRunFolder(account.backtest()));
    } catch (...) {
    }
    // Checked before the read; a refusal is rethrown as a RunFileError with the file's name and
    // the reason.
    try {
        RegularFile::check(account.replay() / core::MatchRow::fileName);
    } catch (const RegularFile::Refused& e) {
        throw core::RunFileError(core::MatchRow::fileName, 0, e.code().message());
    }
    loaded.matches = core::MatchRow::read(account.replay());
    loaded.replay = std::move(replay);
    loaded.backtest = std::move(backtest);
    loaded.tracking = loaded.show->tracking;
    loaded.fillSeqs = inputFillsIn(account.replay() / "input_fills.csv");
    return loaded;
}

std::map<LiveLoaded::MatchKey, std::vector<int64_t>> LiveLoaded::inputFillsIn(const std::filesystem::path& file) {
    std::ifstream in;
    try {
        RegularFile::check(file);
        in.open(file, std::ios::binary);
    } catch (const RegularFile::Refused&) {
        return {};
    }
    if (!in) return {};
    std::ostringstream bytes;
    // An empty file sets the fail bit of bytes, not of in; text is then empty and yields no fills.
    bytes << in.rdbuf();
    if (in.bad()) return {};
    const std::string text = bytes.str();
    if (!core::isValidUtf8(text)) return {};
    return inputFills(text);
}

QFuture<LiveLoaded> LiveLoaded::load(const LiveAccountEntry& account, core::LiveShow show) {
    // The task holds its own account and answer, so it doesn't depend on the caller's objects;
    // mutable lets show be moved on. An error from read() surfaces when the future's result is
    // taken.
    return QtConcurrent::run([account, show = std::move(show)]() mutable { return read(account, std::move(show)); });
}

core::Currency LiveLoaded::currency() const {
    if (replay) return replay->currency();
    if (backtest) return backtest->currency();
    return core::Currency::usd();
}

std::vector<int64_t> LiveLoaded::fillNumbers(const std::vector<const core::MatchRow*>& rows) const {
    std::vector<int64_t> out;
    std::set<int64_t> seen;
    std::set<MatchKey> keys;
    for (const auto* row : rows) {
        const MatchKey key{row->day, row->security, row->buySide};
        // Two rows of one key stand for the same fills: they are gathered once.
        if (!keys.insert(key).second) continue;
        auto it = fillSeqs.find(key);
        if (it == fillSeqs.end()) continue;
        // Two keys that hold 7, 8 and 8, 9 give 7, 8, 9.
        for (int64_t n : it->second)
            if (seen.insert(n).second) out.push_back(n);
    }
    return out;
}

CurveKey CurveKey::of(const LiveLoaded& loaded) {
    auto side = [](const std::shared_ptr<const core::RunFolder>& run) -> std::array<int64_t, 2> {
        if (!run) return {0, 0};
        const auto& daily = run->daily;
        return {int64_t(daily.size()), daily.empty() ? 0 : daily.back().equity.micros};
    };
    return CurveKey{side(loaded.replay), side(loaded.backtest)};
}

size_t CurveKey::hash() const {
    size_t h = 0;
    // Each step mixes in the shifted running hash, so the order of the four numbers matters, not
    // just their values.
    for (int64_t v : {yours[0], yours[1], backtest[0], backtest[1]})
        h ^= std::hash<int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace qm::kit
