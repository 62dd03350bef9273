/*
 * Loads one day's holdings of a saved run in two asynchronous steps and turns them into texts.
 * setIndex clears the last outcome, takes a ticket and reads the run folder unless it is already
 * kept; ask then picks the daily row, publishes its day and requests the positions from the
 * engine. Both completions compare their ticket with the newest before they write, and changed()
 * tells listeners to read the state again. The static functions use none of that state: they only
 * format what is passed to them.
 */
#include "kit/Results/HoldingsInspection.h"

#include <QFutureWatcher>
#include <cstdint>
#include <map>

#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Model/ProjectFolders.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/HoldingsFigures.h"

namespace qm::kit {

namespace {

// Whether the position's quantity is exactly one unit.
bool holdingIsOne(const core::Holdings::Position& p) {
    // Builds 10^decimals and compares: with 2 decimals one unit is 100 steps. 10^18 still fits in
    // 64 bits; from 19 decimals on the check returns false before the product overflows, and no
    // step count could equal it.
    int64_t one = 1;
    for (int64_t d = p.decimals.value_or(0); d > 0; --d) {
        if (one > INT64_MAX / 10) return false;
        one *= 10;
    }
    return p.steps == one;
}

}  // namespace

HoldingsInspection::HoldingsInspection(ProjectFolders& folders, EngineClient& engine, RunEntry run, QObject* parent)
    : QObject(parent), folders_(folders), engine_(engine), run_(std::move(run)) {}

void HoldingsInspection::setIndex(std::optional<int64_t> index) {
    // started_ tells the first call from a repeat: index_ is empty before it too, so asking for
    // the last day first would otherwise load nothing.
    if (started_ && index_ == index) return;
    started_ = true;
    index_ = index;
    const uint64_t ticket = tickets_.take();
    holdings_.reset();
    failure_.reset();
    day_.reset();
    emit changed();
    // The folder belongs to the run, not to the day, so later picks go straight to the engine.
    if (folder_) {
        ask(ticket);
        return;
    }
    auto* watcher = new QFutureWatcher<std::shared_ptr<const core::RunFolder>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        // A stale read is dropped whole; the newer call found no folder yet and started its own.
        if (!tickets_.isNewest(ticket)) return;
        try {
            // Rethrows the error of a failed read; folder_ then stays empty and the next new index
            // reads again.
            folder_ = watcher->future().result();
        } catch (const std::exception& e) {
            failure_ = std::string("The run can’t be read: ") + e.what();
            emit changed();
            return;
        }
        ask(ticket);
    });
    watcher->setFuture(folders_.runFolder(run_));
}

void HoldingsInspection::ask(uint64_t ticket) {
    const auto row = folder_ ? chosenRow(folder_->daily.size(), index_) : std::nullopt;
    if (!row) {
        failure_ = "This run has no daily records.";
        emit changed();
        return;
    }
    // The day is announced before its positions arrive, so it can be shown while they load.
    day_ = folder_->daily[*row].day;
    emit changed();
    auto* watcher = new QFutureWatcher<core::Holdings>(this);
    QFuture<core::Holdings> future = engine_.holdings(QString::fromStdString(run_.url.string()), *day_);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, future, ticket] {
        watcher->deleteLater();
        if (!tickets_.isNewest(ticket)) return;
        // The captured copy is const in this lambda and waitForFinished is not. The future has
        // finished, so the call doesn't block but rethrows a stored error.
        QFuture<core::Holdings> f = future;
        try {
            f.waitForFinished();
            // Finished with neither a result nor an error, as on cancellation; result() must not
            // be called then.
            if (f.resultCount() == 0) return;
            holdings_ = f.result();
        } catch (const EngineError& e) {
            if (e.code() == core::EngineErrorCode::cancelled) return;
            failure_ = ChartModel::sentence(e.what());
        } catch (const std::exception& e) {
            failure_ = ChartModel::sentence(e.what());
        }
        emit changed();
    });
    watcher->setFuture(future);
}

// With 5 rows, index 2 gives 2, while 7, -1 and none give 4. Zero rows return first, as rows - 1
// would wrap around.
std::optional<size_t> HoldingsInspection::chosenRow(size_t rows, std::optional<int64_t> index) {
    if (rows == 0) return std::nullopt;
    if (index && *index >= 0 && uint64_t(*index) < rows) return size_t(*index);
    return rows - 1;
}

std::string HoldingsInspection::note(const std::optional<core::Day>& day, bool picked, const QLocale& locale) {
    if (!day) return "At the close of the day picked on the Timeline.";
    const std::string text = DateText::day(*day, locale);
    if (!picked) return "At " + text + "’s close, the run’s last day. Click a day on the Timeline to see another.";
    return "At " + text + "’s close. Step a day with ←\u00a0and\u00a0→.";  // the keys stay on one line
}

std::vector<HoldingsInspection::Group> HoldingsInspection::groups(const core::Holdings& holdings) {
    // The map's order gives the ascending index; pushing back keeps the engine's order within a
    // strategy.
    std::map<int64_t, std::vector<core::Holdings::Position>> byStrategy;
    for (const auto& p : holdings.positions) byStrategy[p.strategy.value_or(0)].push_back(p);
    std::vector<Group> out;
    for (auto& [index, positions] : byStrategy) {
        Group g;
        const auto& names = holdings.strategies;
        // Index 0 with the name Trend becomes "1. Trend"; an index without a name falls back to
        // the plain title.
        if (names && index >= 0 && size_t(index) < names->size())
            g.title = std::to_string(index + 1) + ". " + (*names)[size_t(index)];
        else
            g.title = "Positions";
        g.positions = std::move(positions);
        out.push_back(std::move(g));
    }
    return out;
}

std::string HoldingsInspection::units(const core::Holdings::Position& p) {
    const bool one = holdingIsOne(p);
    if (p.kind == "crypto") return one ? "coin" : "coins";
    if (p.kind == "future") return one ? "contract" : "contracts";
    if (p.kind == "forex") return one ? "unit" : "units";
    return one ? "share" : "shares";
}

std::string HoldingsInspection::held(const core::Holdings::Position& p) {
    const bool intraday = p.entry.minute.has_value();
    return intraday ? IcuText::counted(p.barsHeld, "bar", "bars", QLocale()) : IcuText::counted(p.barsHeld, "day", "days", QLocale());
}

std::string HoldingsInspection::details(const core::Holdings::Position& p, const QLocale& locale) {
    std::string out = p.name;
    if (p.contract) {
        out += "\n" + *p.contract;
        if (p.pointValue)
            out += ", " + Format::price(*p.pointValue, HoldingsFigures::priceCurrency(p), locale) + " a point";
    }
    return out + "\nAverage cost of what’s held; open P&L before costs and dividends.";
}

std::string HoldingsInspection::size(const core::Holdings::Position& p, const QLocale& locale) {
    const std::string group = locale.groupSeparator().toStdString();
    const std::string point = locale.decimalPoint().toStdString();
    return HoldingsFigures::quantity(p).formatted(group, point) + " " + units(p) + " at " +
           Format::price(p.cost, HoldingsFigures::priceCurrency(p), locale);
}

std::vector<HoldingsInspection::Row> HoldingsInspection::account(const core::Holdings& h, const QLocale& locale) {
    std::vector<Row> rows;
    // Leaves out the positions that settle at every close; a sum out of range arrives here as
    // nothing.
    rows.push_back({"Positions", Format::money(HoldingsFigures::invested(h), h.currency, true, locale)});
    rows.push_back({"Cash", Format::money(h.cash, h.currency, true, locale)});
    if (h.shortProceeds.micros != 0)
        rows.push_back({"Short proceeds", Format::money(h.shortProceeds, h.currency, true, locale)});
    rows.push_back({"Equity", Format::money(h.equity, h.currency, true, locale)});
    rows.push_back({"Gross exposure", Format::percent(HoldingsFigures::grossExposure(h), 1, locale)});
    rows.push_back({"Net exposure", Format::percent(HoldingsFigures::netExposure(h), 1, locale)});
    return rows;
}

bool HoldingsInspection::anySettled(const core::Holdings& holdings) {
    for (const auto& p : holdings.positions)
        if (HoldingsFigures::isSettled(p)) return true;
    return false;
}

}  // namespace qm::kit
