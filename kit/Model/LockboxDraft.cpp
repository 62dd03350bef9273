/*
 * Works out what the set-up editor offers, says and allows, from the arguments alone and without
 * keeping state. The scripts' need enters through needDays(), which sets the floor for both a
 * reset draft and minimumEmbargo(), and canSeal() tests a draft against the latter. Days pass
 * through QDate for calendar arithmetic and come back empty when the date isn't valid.
 */
#include "kit/Model/LockboxDraft.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "kit/Design/DateText.h"

namespace qm::kit {

namespace {

QDate draftDate(const core::Day& day) { return QDate(day.year, day.month, day.day); }

std::optional<core::Day> draftDay(const QDate& date) {
    if (!date.isValid()) return std::nullopt;
    return core::Day{date.year(), date.month(), date.day()};
}

}  // namespace

std::optional<core::Day> LockboxDraft::defaultStart(const std::optional<core::Day>& lastDate,
                                                    const std::optional<core::Day>& firstDate) {
    if (!lastDate) return std::nullopt;
    // A day missing in the target year becomes the last one of its month: 2024-02-29 gives
    // 2022-02-28.
    const auto start = draftDay(draftDate(*lastDate).addYears(-2));
    // Data from 2023-05-01 to 2024-06-30 would start on 2022-06-30, so its first day is taken
    // instead. If the last day lies before the first, the bound is ignored.
    if (start && firstDate && *start < *firstDate && !(*lastDate < *firstDate)) return firstDate;
    return start;
}

int64_t LockboxDraft::needDays(const std::optional<EmbargoNeed>& need) { return need ? need->days() : 0; }

int64_t LockboxDraft::minimumEmbargo(const std::optional<EmbargoNeed>& need,
                                     const std::optional<core::LockboxSetting>& sealed) {
    int64_t least = needDays(need);
    // A need of 7 under a sealed embargo of 10 gives 10, since a seal can't be shortened.
    if (sealed) least = std::max(least, sealed->embargoDays);
    return std::max<int64_t>(least, 0);
}

std::optional<core::LockboxSetting> LockboxDraft::reset(const std::optional<core::LockboxSetting>& draft,
                                                        const std::optional<LockboxStatus>& status, bool measured,
                                                        const std::optional<EmbargoNeed>& need,
                                                        const std::optional<core::Day>& defaultStart, core::Day today) {
    if (status) return status->setting;
    if (!measured) return draft;
    const core::Day start = draft ? draft->start : defaultStart.value_or(today);
    // The need raises the draft's embargo but never lowers it: a draft of 5 with a need of 8
    // becomes 8, and stays 8 if the need later falls to 3.
    const int64_t embargo = std::max(draft ? draft->embargoDays : 0, needDays(need));
    return core::LockboxSetting{start, embargo};
}

LockboxDraft::StartRange LockboxDraft::startRange(const std::optional<core::Day>& firstDate,
                                                  const std::optional<core::Day>& lastDate,
                                                  const std::optional<core::LockboxSetting>& sealed) {
    // Once sealed, the start may only move earlier, so the sealed start replaces the data's last
    // day as the upper bound.
    StartRange range{firstDate, sealed ? std::optional(sealed->start) : lastDate};
    // Keeps the range from being reversed; it shrinks to the single day `lower`.
    if (range.lower && range.upper && *range.upper < *range.lower) range.upper = range.lower;
    return range;
}

std::string LockboxDraft::needLine(const std::optional<EmbargoNeed>& need, bool measured) {
    if (!need)
        return measured ? "Trading days held back before the lockbox. No script to measure yet." : "Measuring the scripts\u2026";
    const auto n = [](int64_t v) { return std::to_string(v); };
    const std::string days = n(need->days());
    // Without `sessionBars` both parts are told in trading days. The rebalance period is tested
    // before the assumed holding, so it decides the wording when both apply.
    if (!need->sessionBars) {
        std::string holding;
        if (need->rebalancePeriod)
            holding = "holds at least a rebalance period, " + n(need->holding) + " (it has no max bars)";
        else if (!need->holdingAssumed)
            holding = "holds up to " + n(need->holding);
        else
            holding = "holds an assumed " + n(need->holding) + " (it has no max bars)";
        return "At least " + days + ": " + need->script + " looks back " + n(need->lookback) + " trading days and " +
               holding + ".";
    }
    // Here the lookback is told in bars and days, and the holding in bars, or in days under a
    // rebalance period, which again overrides "an assumed".
    const std::string qualifier = need->holdingAssumed && !need->rebalancePeriod ? "an assumed " : "up to ";
    const std::string unit = need->rebalancePeriod ? " days" : " bars";
    return "At least " + days + " days: " + need->script + " looks back " + n(need->lookbackBars) + " bars and " +
           n(need->lookbackDays) + " days" + " and holds " + qualifier + n(need->holding) + unit + ".";
}

bool LockboxDraft::canSeal(const core::LockboxSetting& setting, const Gate& gate) {
    if (gate.busy || !gate.measured || !gate.dataOpen || gate.jobRunning) return false;
    // The same two limits as LockboxActions::holdsBackAtLeast(), with the scripts' need as a
    // further floor for the embargo. An equal start passes.
    if (gate.status && gate.status->setting.start < setting.start) return false;
    return setting.embargoDays >=
           minimumEmbargo(gate.need, gate.status ? std::optional(gate.status->setting) : std::nullopt);
}

std::string LockboxDraft::estimate(const core::LockboxSetting& setting, const std::optional<core::Day>& lastDate,
                                   const QLocale& locale) {
    if (!lastDate) return {};
    // Rounded up, so the estimate leans to an earlier day. An embargo of 10 gives 11 * 365.25 /
    // 252 = 15.9, so 16 calendar days: a start on 2024-06-30 shows data through 2024-06-14.
    const auto lead = static_cast<int64_t>(
        std::ceil(double(setting.embargoDays + 1) * calendarDaysPerYear / tradingDaysPerYear));
    const QDate start = draftDate(setting.start);
    const auto cutoff = draftDay(start.addDays(-lead));
    const std::string through = cutoff ? DateText::day(*cutoff, locale) : std::string("\u2014");
    const int64_t calendar = start.daysTo(draftDate(*lastDate));
    // The 1 counts the start day as well as the last. 364 days apart gives 365 * 252 / 365.25 =
    // 251.8, so 252 trading days, shown as 1.0 years. A start after the last day gives 0.
    const auto held = std::max<int64_t>(
        0, static_cast<int64_t>(std::llround(double(calendar + 1) * tradingDaysPerYear / calendarDaysPerYear)));
    const QString years = locale.toString(double(held) / tradingDaysPerYear, 'f', 1);
    return "Research would see data through about " + through + "; the lockbox holds about " +
           locale.toString(qlonglong(held)).toStdString() + " trading days (" + years.toStdString() + " years).";
}

}  // namespace qm::kit
