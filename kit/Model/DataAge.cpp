/*
 * Measures how stale a data set is and puts words to it, and holds the display texts for
 * data-quality finding codes. The two halves share nothing. For ages, behind() turns two dates
 * into a count and words() turns that count into a phrase; the same everyDay flag has to go to
 * both, or the number and its unit disagree. For findings, of() looks a code up in the table that
 * known() builds once, and makes up a plain row for a code the table lacks.
 */
#include "kit/Model/DataAge.h"

namespace qm::kit {

// Each run of seven days holds exactly five weekdays, so whole weeks are counted by arithmetic and
// at most six leftover days are looked at one by one.
int64_t DataAge::behind(const core::Day& last, const core::Day& today, bool everyDay) {
    const int64_t from = last.daysSinceEpoch(), to = today.daysSinceEpoch();
    // A last day equal to or later than today gives 0, so the count is never negative and the
    // division below sees only positive numbers.
    if (from >= to) return 0;
    const int64_t days = to - from;
    if (everyDay) return days;
    // From a Friday to the Monday ten days later, 10 / 7 * 5 gives 5, and the loop then tests
    // three days (Saturday, Sunday, Monday) and adds 1, giving 6. The division must come first,
    // since it drops the part week.
    int64_t count = days / 7 * 5;
    // Starts at 1 because the last day itself has its data. Taking the leftover days from the
    // start of the span rather than its end changes nothing, as shifting by whole weeks keeps the
    // weekday.
    for (int64_t i = 1; i <= days % 7; ++i) {
        int weekday = core::Day::fromDaysSinceEpoch(from + i).weekday();
        // Relies on weekday() numbering Monday to Friday up to 5 and the weekend above it.
        if (weekday <= 5) ++count;
    }
    return count;
}

std::optional<std::string> DataAge::words(int64_t days, bool everyDay) {
    // An age of 20 still gets words; 21 gets none, and the caller has to do without the phrase.
    if (days > 20) return std::nullopt;
    return std::to_string(days) + (everyDay ? " day" : " weekday") + (days == 1 ? "" : "s") + " ago";
}

const std::map<std::string, QualityFindingInfo>& QualityFindingInfo::known() {
    // Built on the first call and kept until the program ends, so references to it stay valid; C++
    // makes this initialization happen once even when threads race.
    static const std::map<std::string, QualityFindingInfo> table = [] {
        const QualityFindingInfo rows[] = {
            {"GAP", "Gaps in the bars", "Five or more trading days without a bar inside a security\u2019s listed span.",
             "calendar.badge.exclamationmark"},
            {"OUTLIER", "Price jumps",
             "The close rose more than 100% or fell more than 50% in a day, with no split or dividend to explain it.",
             "waveform.path.ecg"},
            {"ZERO_VOLUME", "Days with zero volume", "A bar on which no shares traded.", "chart.bar"},
            {"SUSPECT_SPLIT", "Possible missing splits",
             "The close moved by a split-like ratio (such as 2:1, 3:2 or 1:10) with no split on record.", "scissors"},
            {"REUSED_TICKER", "Reused tickers",
             "A ticker held by more than one security over time. Look-ups resolve it by date.", "tag"},
            {"DELISTED_NO_ACTIONS", "Old delistings without corporate actions",
             "Delisted before 2018 with no split, dividend or other action on record, which often means missing "
             "history.",
             "archivebox"},
            {"ENDS_NO_DELIST", "Bars that end without a delisting",
             "The last bar comes before the data\u2019s last day, but no delisting is recorded.", "calendar.badge.minus"},
            {"DIV_GT_PRICE", "Dividends as large as the price", "A dividend at least as large as the previous close.",
             "dollarsign.circle"},
            {"SPLIT_NO_MOVE", "Splits the prices don\u2019t show",
             "A split on record, but the price didn\u2019t move by it. A run holding the stock gets the new shares at "
             "the old price, a false gain. The prices may be adjusted already, or the split\u2019s date wrong.",
             "scissors.badge.ellipsis"},
            {"DIV_NO_DROP", "Large dividends the prices don\u2019t show",
             "A dividend of at least 10% of the price that the price barely fell by. A run holding the stock keeps "
             "the price and gets the cash, a false gain.",
             "dollarsign.circle"},
            {"CALENDAR_GAP", "Long gaps between trading days",
             "More than 30 days with no trading day. A single mistyped date can do this, and it stretches a run\u2019s "
             "period, so its yearly figures come out wrong.",
             "calendar.badge.exclamationmark"},
            {"THIN_DATE", "Days almost nothing traded",
             "Bars for one, or at most a tenth, of the securities trading around that day. A mistyped date, such as "
             "a Saturday, can do this.",
             "calendar.badge.exclamationmark"},
            {"ROLLS", "Futures rolls",
             "A futures chain\u2019s rolls, with the median and largest gap between the old contract\u2019s close and "
             "the new one\u2019s price.",
             "arrow.triangle.2.circlepath"},
            {"NO_ROLLS", "Futures chains without rolls",
             "More than a year with no roll. A vendor\u2019s front-month series counts each expiry\u2019s gap as a gain "
             "or loss; import the chain with its rolls instead.",
             "exclamationmark.arrow.triangle.2.circlepath"},
            {"INDEX_NO_MEMBERS", "Index days with no members",
             "An index had no member on some trading day within its span.", "square.stack.3d.up.slash"},
        };
        std::map<std::string, QualityFindingInfo> out;
        // The key is taken from the row, so the two cannot differ. If two rows had the same code,
        // emplace would keep the first.
        for (const auto& r : rows) out.emplace(r.code, r);
        return out;
    }();
    return table;
}

QualityFindingInfo QualityFindingInfo::of(const std::string& code) {
    const auto& table = known();
    if (auto it = table.find(code); it != table.end()) return it->second;
    // A code without a row still shows up under its own name, with an empty meaning, instead of
    // being dropped.
    return QualityFindingInfo{code, code, "", "questionmark.circle"};
}

}  // namespace qm::kit
