/*
 * Makes stores from an import folder or from generated data, and sums up an open store for
 * support. importData and synthData take the same path: get a MarketData, hand it to writeStore,
 * and return the store's path, a report and the fingerprint writeStore gives back. The import's
 * report comes from the read, while synthData counts its own from the data. A failed read, or a
 * cancel noticed after generating, throws DataError before writeStore is called. diagnosticsOf
 * changes nothing and gives counts, names and days.
 */
#include "engine/data/DataService.h"

#include <map>
#include <set>

#include "engine/data/StoreFormat.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/Synth.h"

namespace qm::engine::data {

using core::Json;

core::ImportResult importData(const std::string& src, const std::string& store, bool strict, const ReadControl& controlIn) {
    ReadControl control = controlIn;
    // Lets the read hash daily bars on a thread of its own while the file is still coming in.
    // Intraday data, or data with futures or forex pairs, isn't hashed ahead.
    control.fingerprintAhead = true;
    ImportRead read = readImportFolder(src, strict, control);
    if (read.failed) {
        const auto errors = read.report.errors();
        std::string first = errors.empty() ? std::string() : errors.front().message;
        std::string where = errors.empty() || errors.front().file.empty()
                                ? std::string()
                                : " (" + errors.front().file +
                                      (errors.front().line > 0 ? ", line " + std::to_string(errors.front().line) : "") + ")";
        throw DataError("IMPORT_ERROR",
                        "The folder can’t be imported: " + std::to_string(errors.size()) +
                            (errors.size() == 1 ? " problem" : " problems") + " must be fixed first. " + first + where,
                        read.report.toJson());
    }
    // Reading the bars reports 0.1 to 0.9, so the write starts where that ends.
    if (control.progress) control.progress(0.9);
    core::ImportResult result;
    // The callback refers to `read`, whose data must stay as it is until writeStore returns. It
    // may run only once: a hash made ahead is completed in place, and a second call would add the
    // series, members, rates and sessions again.
    result.fingerprint = writeStore(read.data, store, {}, control.cancelled, control.threads, [&] { return fingerprintOf(read); });
    result.report = std::move(read.report);
    result.store = store;
    if (control.progress) control.progress(1.0);
    return result;
}

core::ImportResult synthData(const std::string& store, core::SynthPreset preset, const ReadControl& control) {
    MarketData data = generateSynthetic(preset);
    // Generating takes no control, so a cancel is first noticed here, before anything is written.
    if (control.cancelled && control.cancelled()) throw DataError("CANCELLED", "Cancelled.");
    if (control.progress) control.progress(0.5);
    core::ImportResult result;
    result.report.securities = static_cast<int64_t>(data.securities.size());
    result.report.bars = static_cast<int64_t>(data.barCount());
    result.report.actions = static_cast<int64_t>(data.actionCount());
    result.report.currencies = std::vector<core::Currency>{core::Currency::usd()};
    // Above 0 the bars are intraday; for daily data the bar length and session count stay unset.
    if (data.barMinutes > 0) {
        result.report.barMinutes = data.barMinutes;
        // One set for all securities: two securities with 78 bars each on the same day make one
        // session.
        std::set<DayNumber> days;
        for (const auto& s : data.securities) days.insert(s.date.begin(), s.date.end());
        result.report.sessions = static_cast<int64_t>(days.size());
    }
    result.fingerprint = writeStore(data, store, {}, control.cancelled);
    result.store = store;
    if (control.progress) control.progress(1.0);
    return result;
}

Json diagnosticsOf(const OpenStore& open) {
    const Store& s = *open.store();
    Json j = Json::object();
    j["store_format"] = s.storeFormat();
    j["fingerprint"] = s.fingerprint();
    j["open"] = open.info().toJson();
    j["n_securities"] = static_cast<int64_t>(s.size());
    j["n_bars"] = static_cast<int64_t>(s.barCount());
    std::map<std::string, int64_t> kinds, exchanges, currencies, actions;
    int64_t delisted = 0, withoutTicker = 0, tickerSpans = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto& sec = s.security(i);
        kinds[std::string(kindWord(sec.kind))]++;
        exchanges[sec.exchange]++;
        currencies[sec.currency]++;
        // Rolls are counted here as ROLL, though an import report's action count leaves them out.
        for (const auto& a : sec.actions) actions[std::string(actionWord(a.kind))]++;
        if (sec.delisting) ++delisted;
        if (sec.tickers.empty()) ++withoutTicker;
        // Counts spans, not securities: one that has carried two tickers adds 2.
        tickerSpans += static_cast<int64_t>(sec.tickers.size());
    }
    auto map = [](const std::map<std::string, int64_t>& m) {
        Json o = Json::object();
        for (const auto& [k, v] : m) o[k] = v;
        return o;
    };
    j["kinds"] = map(kinds);
    j["exchanges"] = map(exchanges);
    j["currencies"] = map(currencies);
    j["actions"] = map(actions);
    j["n_delisted"] = delisted;
    j["n_without_ticker"] = withoutTicker;
    j["n_ticker_spans"] = tickerSpans;
    Json cals = Json::object();
    for (const auto& ex : s.exchanges()) {
        auto days = s.calendar(ex);
        Json c = Json::object();
        c["days"] = static_cast<int64_t>(days.size());
        // A calendar without days has no front or back to read; it reports 0 days and neither
        // first nor last.
        if (!days.empty()) {
            c["first"] = dayOf(days.front()).iso();
            c["last"] = dayOf(days.back()).iso();
        }
        cals[ex] = std::move(c);
    }
    j["calendars"] = std::move(cals);
    Json series = Json::object();
    for (const auto& name : s.seriesNames()) {
        int64_t n = 0;
        for (size_t i = 0; i < s.size(); ++i) n += static_cast<int64_t>(s.series(name, i).date.size());
        series[name] = n;
    }
    j["series"] = std::move(series);
    Json indexes = Json::object();
    for (const auto& name : s.indexNames()) {
        int64_t n = 0;
        // Counts membership entries: a security with two spans in the index counts twice.
        for (const auto& m : s.members())
            if (m.index == name) ++n;
        indexes[name] = n;
    }
    j["indexes"] = std::move(indexes);
    j["n_rates"] = static_cast<int64_t>(s.rates().size());
    j["bar_minutes"] = s.barMinutes();
    j["has_lineage"] = s.lineage().has_value();
    std::error_code ec;
    // With the error code given, a failed look at the disk doesn't throw but reads as no report.
    j["has_update_report"] = std::filesystem::exists(s.folder() / std::string(kUpdateFile), ec);
    return j;
}

}  // namespace qm::engine::data
