/*
 * Loads the split of a run by a condition and turns it into table text. A host supplies the
 * condition and the data's fingerprint, which with the run folder make up the key given to load.
 * The load checks the key, asks the engine for a breakdown and keeps only its split or a failure
 * sentence. Tickets decide whether an answer may still be stored, while cancelling the pending
 * future merely spares the engine work. The header and row functions build matching columns from
 * the same flags.
 */
#include "kit/Results/ConditionSplit.h"

#include <QFutureWatcher>
#include <QLocale>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

// The functions hold plain pointers to data and tabs, so the host must not outlive either. They
// read at call time, and so a host made once still sees later changes of data or condition.
ConditionSplitHost ConditionSplitHost::of(EngineClient& engine, ProjectData& data, ProjectTabs& tabs) {
    ConditionSplitHost h;
    h.engine = &engine;
    h.dataFingerprint = [d = &data]() -> std::optional<std::string> {
        // None here ends up as the key's missing data, which load answers with noData.
        if (!d->openData()) return std::nullopt;
        return d->openData()->fingerprint;
    };
    h.condition = [t = &tabs] { return t->splitCondition(); };
    h.setCondition = [t = &tabs](std::string c) { t->setSplitCondition(std::move(c)); };
    h.tabs = &tabs;
    h.data = &data;
    return h;
}

namespace ConditionSplitTable {

std::string trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // The view has only been narrowed so far; the copy is made here. A text of blanks alone gives
    // an empty string, which load takes as no condition.
    return std::string(text);
}

std::string label(core::ConditionState kind) {
    switch (kind) {
    case core::ConditionState::held: return "Held";
    case core::ConditionState::notHeld: return "Didn\u2019t hold";
    case core::ConditionState::unknown: return "Unknown";
    }
    // Reached only by a value outside the three states; tooltip gives an empty text for the same
    // case.
    return "Unknown";
}

std::string tooltip(core::ConditionState kind) {
    switch (kind) {
    case core::ConditionState::held: return "The days after a close the condition held at";
    case core::ConditionState::notHeld: return "The days after a close the condition didn\u2019t hold at";
    case core::ConditionState::unknown:
        return "The days after a close the condition was unknown at: a missing value, or before its lookback";
    }
    return {};
}

Tone tone(std::optional<double> value) {
    // Comes before the sign tests: infinity would otherwise read as a gain, and NaN, which fails
    // both comparisons, as neutral.
    if (!value || !std::isfinite(*value)) return Tone::missing;
    if (*value > 0) return Tone::gain;
    if (*value < 0) return Tone::loss;
    return Tone::neutral;
}

// The benchmark's column belongs to the day columns, so a benchmark name without days adds
// nothing. A change of order or condition here needs the same change in row.
std::vector<Cell> header(const std::optional<std::string>& benchmark, bool days, bool trades) {
    std::vector<Cell> h{{"Condition", {}}};
    if (days) {
        h.push_back({"Days", {}});
        h.push_back({"Growth/yr", "Growth per year from these days\u2019 returns"});
        if (benchmark) h.push_back({*benchmark, *benchmark + "\u2019s growth per year on the same days"});
        h.push_back({"Sharpe", {}});
        h.push_back({"Deepest fall", "The deepest fall of these days\u2019 returns chained together, the days between left out"});
        h.push_back({"Exposure", "The average of long and short positions over equity at these days\u2019 closes"});
    }
    if (trades) {
        h.push_back({"Trades", "Trades entered at a close the condition was in this state at"});
        h.push_back({"Win rate", "Of the closed trades"});
        h.push_back({"P&L", "Open trades at their last close"});
    }
    return h;
}

// Needs the same days, trades and benchmark presence as the header call, or the figures slide
// under the wrong titles.
std::vector<Cell> row(const core::RunBreakdown::ConditionSplit::State& s, const std::optional<std::string>& benchmark,
                      const core::Currency& currency, bool days, bool trades) {
    const QLocale locale;
    auto whole = [&](int64_t n) { return locale.toString(static_cast<qlonglong>(n)).toStdString(); };
    // The tone comes from the raw figure, not its text, so a tiny gain that is rounded to zero on
    // screen is still toned as a gain.
    auto signedCell = [](std::string text, std::optional<double> v) {
        Cell c{std::move(text), {}, tone(v)};
        c.signedValue = true;
        return c;
    };
    std::vector<Cell> r{{label(s.state), tooltip(s.state)}};
    if (days) {
        r.push_back({whole(s.days), {}});
        r.push_back(signedCell(Format::signedPercent(s.growth, 1), s.growth));
        // Tests the benchmark's name, not its figure: a state without a benchmark figure must
        // still fill the column. The cell keeps the neutral tone whatever its sign.
        if (benchmark) {
            Cell b{Format::signedPercent(s.benchmarkGrowth, 1), {}};
            b.secondary = true;
            r.push_back(b);
        }
        r.push_back({Format::ratio(s.sharpe, 2), {}});
        r.push_back(signedCell(Format::signedPercent(s.maxDrawdown, 1), s.maxDrawdown));
        r.push_back({Format::percent(s.exposure, 1), {}});
    }
    if (trades) {
        r.push_back({whole(s.trades), {}});
        r.push_back({Format::percent(s.winRate, 1), {}});
        r.push_back(signedCell(Format::signedDollars(s.pnl, currency), s.pnl));
    }
    return r;
}

std::string note(const core::RunBreakdown::ConditionSplit& split) {
    return split.note + " A trade goes with the condition at the close its entry order was made; " +
           "P&L counts open trades at their last mark.";
}

}  // namespace ConditionSplitTable

void ConditionSplitLoad::cancel() {
    // The ticket goes first, so the finished signal that follows from cancelling the future finds
    // itself outdated and stores nothing.
    tickets_.cancelAll();
    pending_.cancel();
    // Listeners hear of a cancel only when a load was under way; a split or failure already stored
    // stays.
    if (loading_) {
        loading_ = false;
        emit changed();
    }
}

void ConditionSplitLoad::load(const SplitKey& key, EngineClient* engine) {
    // Taken before the checks, so even a load that asks nothing, as with an empty condition,
    // outdates the request before it.
    const uint64_t ticket = tickets_.take();
    pending_.cancel();
    pending_ = {};
    split_.reset();
    failure_.reset();
    // The exits below report a state that isn't loading, even when they replace a load under way.
    loading_ = false;
    if (key.condition.empty()) {
        emit changed();
        return;
    }
    if (!key.data) {
        failure_ = noData;
        emit changed();
        return;
    }
    if (!engine) {
        failure_ = "The engine is not available.";
        emit changed();
        return;
    }
    loading_ = true;
    ++requests_;
    // Tells listeners that the old split is gone and loading has begun, before the engine is
    // asked.
    emit changed();
    auto* watcher = new QFutureWatcher<core::RunBreakdown>(this);
    QFuture<core::RunBreakdown> future =
        engine->analyze(QString::fromStdString(key.run), std::nullopt, std::nullopt, key.condition);
    // With this object as context the connection ends when it is destroyed, and as its child the
    // watcher goes with it. The watcher is released before the ticket test, so outdated answers
    // free theirs too.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, future, ticket] {
        watcher->deleteLater();
        if (!tickets_.isNewest(ticket)) return;
        // The captured copy is const inside the lambda and waiting isn't a const call; this copy
        // shares the same result.
        QFuture<core::RunBreakdown> f = future;
        try {
            // Doesn't block, as the future has finished; it rethrows a stored error. It must
            // precede the test for cancelling, which would otherwise swallow a failure.
            f.waitForFinished();
            if (f.isCanceled() || f.resultCount() == 0) return;
            split_ = f.result().when;
        } catch (const EngineError& e) {
            // A future that holds an error also counts as cancelled, so only the engine's code tells.
            if (e.code() == core::EngineErrorCode::cancelled) return;
            failure_ = ChartModel::sentence(e.what());
        } catch (const std::exception& e) {
            failure_ = ChartModel::sentence(e.what());
        }
        loading_ = false;
        emit changed();
    });
    pending_ = future;
    // Set only after the connection is made, so the signal of a future that finishes at once isn't
    // missed.
    watcher->setFuture(future);
}

}  // namespace qm::kit
