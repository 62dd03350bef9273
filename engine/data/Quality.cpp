// The data-quality check of "data.quality" (declared in DataService.h).
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "engine/data/DataService.h"
#include "engine/data/TextScan.h"
#include "engine/data/ThinDates.h"

namespace qm::engine::data {

namespace {

using core::QualityFinding;

// Amounts are in millionths, so 12345678 reads "12.35". Only the text is rounded: the checks
// compare the whole integers, and an amount under half a cent prints as "0.00".
std::string money(int64_t micros) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", double(micros) / 1e6);
    return buf;
}

// Takes a fraction, not a percentage: 0.256 reads "26%". Callers that describe a fall pass the
// absolute value and put the direction in words.
std::string percent(double fraction) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f%%", fraction * 100);
    return buf;
}

// A move by a ratio a split would make (2:1, 3:1, 3:2, 4:1, 5:1, 10:1 and the reverse), within 4 %.
bool splitLike(double ratio) {
    // Each ratio is tried both ways: a fall is multiplied by r, a rise divided by it, and the
    // result has to lie near 1. A close going from 100 to 51 gives 0.51, and 0.51 * 2 = 1.02 is
    // within the 4 %.
    static const double kRatios[] = {2, 3, 1.5, 4, 5, 10};
    for (double r : kRatios)
        if (std::abs(ratio * r - 1) < 0.04 || std::abs(ratio / r - 1) < 0.04) return true;
    return false;
}

// Gathers the findings of one check. It keeps references into the open data, so the OpenStore must
// outlive it. Findings stay in the order of the calls, which qualityOf relies on when it lists
// them.
struct Checker {
    const OpenStore& open;
    const Store& store;
    std::vector<QualityFinding> findings;

    explicit Checker(const OpenStore& o) : open(o), store(*o.store()) {}

    // `id` is empty for a finding about an exchange, an index or the whole store, and `day` for
    // one that belongs to no single day. Ticker and name stay unset here; qualityOf fills them in
    // for the findings it lists.
    void add(std::string code, std::optional<core::SecurityID> id, std::optional<DayNumber> day, std::string message) {
        QualityFinding f;
        f.code = std::move(code);
        f.security = id;
        if (day) f.date = dayOf(*day);
        f.message = std::move(message);
        findings.push_back(std::move(f));
    }

    // Closes per day (the day's last bar for intraday data).
    static std::vector<std::pair<DayNumber, size_t>> dailyLast(const BarColumns& b) {
        // Each entry is a day and the position in `b` of its last bar. Bars of one day have to be
        // adjacent: dates 5, 5, 6 give (5, 1) and (6, 2).
        std::vector<std::pair<DayNumber, size_t>> out;
        for (size_t i = 0; i < b.size(); ++i) {
            if (!out.empty() && out.back().first == b.date[i]) out.back().second = i;
            else out.push_back({b.date[i], i});
        }
        return out;
    }

    // Runs the checks that need one security's bars and actions. `lastDay` is the day its bars are
    // expected to reach, and matters only to the check of how it ends.
    void security(size_t index, DayNumber lastDay) {
        const SecurityInfo& s = store.security(index);
        BarColumns b = open.visibleBars(index);
        // Everything below takes the first and last entry of `days`, so a security with no visible
        // bar has to leave here.
        if (b.empty()) return;
        const auto id = s.id;
        // The security as a sentence names it: by its ticker, else by its name; one with neither is
        // "a security with no ticker on record", never the store's id.
        const std::string& ticker = s.tickerAsOf(open.through());
        const bool named = !ticker.empty() || !s.name.empty();
        const std::string label = !ticker.empty() ? ticker : named ? s.name : "A security with no ticker on record";
        // "TICKER's close", or "The close of a security with no ticker on record".
        const auto whose = [&](const std::string& noun) {
            return named ? label + "’s " + noun : "The " + noun + " of a security with no ticker on record";
        };
        // Points into the store's own action list, which doesn't change while the store is open.
        // Actions after `through()` are left out, and the map's order makes the later findings
        // about actions come out by date.
        std::map<DayNumber, std::vector<const Action*>> actionsOn;
        for (const auto& a : s.actions)
            if (a.date <= open.through()) actionsOn[a.date].push_back(&a);
        auto days = dailyLast(b);

        // Gaps in the bars inside the security's span, against its exchange's calendar.
        auto cal = store.calendar(s.exchange);
        // Crypto is not held to a calendar, and an exchange without one gives nothing to compare
        // with.
        if (s.kind != SecurityKind::crypto && !cal.empty()) {
            // Calendar and `days` are both in date order and are walked side by side, `k` only
            // moving forward. Starting at the first bar's day keeps the time before the security's
            // first bar from counting as a gap.
            auto it = std::lower_bound(cal.begin(), cal.end(), days.front().first);
            size_t k = 0;
            DayNumber missingFrom = 0;
            int missing = 0;
            for (; it != cal.end() && *it <= days.back().first; ++it) {
                while (k < days.size() && days[k].first < *it) ++k;
                // A run of missing days is judged when the next calendar day with a bar ends it:
                // four missing days pass silently, five make a finding. What is missing after the
                // last bar is left to ENDS_NO_DELIST.
                if (k < days.size() && days[k].first == *it) {
                    if (missing >= 5)
                        add("GAP", id, missingFrom,
                            label + " has no bars on " + grouped(missing) + " trading days from " +
                                dayOf(missingFrom).iso() + ".");
                    missing = 0;
                } else {
                    if (missing == 0) missingFrom = *it;
                    ++missing;
                }
            }
        }

        // Day-to-day moves: outliers and split-like moves.
        for (size_t k = 1; k < days.size(); ++k) {
            // Compares the last close of a day with that of the previous day that has bars, so
            // intraday moves are not looked at.
            const int64_t prev = b.close[days[k - 1].second];
            const int64_t now = b.close[days[k].second];
            // A ratio means nothing with a price at or below zero, and a zero `prev` would divide
            // by zero. Such bars are reported as BAD_PRICE below.
            if (prev <= 0 || now <= 0) continue;
            const double ratio = double(now) / double(prev);
            // Asked with count(), as indexing the map would add an empty entry for every day
            // without actions, which the loop over `actionsOn` further down would then visit.
            const bool explained = actionsOn.count(days[k].first) > 0;
            bool hasSplit = false;
            if (explained)
                for (const Action* a : actionsOn[days[k].first])
                    if (a->kind == ActionKind::split || a->kind == ActionKind::roll) hasSplit = true;
            // Only a split or a roll explains a split-like move; a dividend on the same day
            // doesn't. This is tried before the outlier test, so a fall from 100 to 50 is reported
            // as a suspected split and not also as an outlier.
            if (!hasSplit && splitLike(ratio) && (ratio < 0.7 || ratio > 1.4)) {
                add("SUSPECT_SPLIT", id, days[k].first,
                    whose("close") + " moved from " + money(prev) + " to " + money(now) +
                        " with no split on record.");
            } else if (!explained && (ratio >= 2.0 || ratio <= 0.5)) {
                // Here an action of any kind on the day silences the finding. A close going from
                // 40 to 100 has the ratio 2.5, which is near no split ratio, and reads "rose
                // 150%".
                add("OUTLIER", id, days[k].first,
                    whose("close") + " " + (ratio > 1 ? "rose " : "fell ") + percent(std::abs(ratio - 1)) + " in a day, from " +
                        money(prev) + " to " + money(now) + ".");
            }
        }

        // Prices at or below zero (a price column holding a sentinel or a sign error): one finding
        // per security, at the first such bar.
        {
            size_t bad = 0, first = 0;
            for (size_t i = 0; i < b.size(); ++i) {
                // One price at or below zero is enough to make the bar bad. Bars are counted, not
                // days, so one intraday day can add many.
                if (b.open[i] > 0 && b.high[i] > 0 && b.low[i] > 0 && b.close[i] > 0) continue;
                if (bad++ == 0) first = i;
            }
            if (bad > 0) {
                // The lowest of the first bad bar's four prices is quoted. INT64_MIN marks an
                // absent value and is put in words, since printing it as money would show a huge
                // negative price.
                const int64_t worst = std::min({b.open[first], b.high[first], b.low[first], b.close[first]});
                add("BAD_PRICE", id, b.date[first],
                    label + " has " + grouped(static_cast<int64_t>(bad)) + (bad == 1 ? " bar" : " bars") +
                        " with a price at or below zero, first on " + dayOf(b.date[first]).iso() + " (" +
                        (worst == INT64_MIN ? std::string("no value") : money(worst)) + ").");
            }
        }

        // Days on which nothing traded, one finding per run of them.
        if (s.kind != SecurityKind::index) {
            // Volumes 0, 0, 5, 0 give two findings, of 2 bars and of 1 bar. Indexes are left out
            // altogether.
            size_t i = 0;
            while (i < b.size()) {
                if (b.volume[i] != 0) {
                    ++i;
                    continue;
                }
                // `j` stops at the first bar past the run. Since bar `i` has zero volume, `j` ends
                // above `i`, and continuing from `j` both moves the loop on and reports the run
                // once.
                size_t j = i;
                while (j < b.size() && b.volume[j] == 0) ++j;
                add("ZERO_VOLUME", id, b.date[i],
                    label + " has " + grouped(static_cast<int64_t>(j - i)) + (j - i == 1 ? " bar" : " bars") +
                        " with zero volume from " + dayOf(b.date[i]).iso() + ".");
                i = j;
            }
        }

        // Actions the prices don't show.
        for (const auto& [day, list] : actionsOn) {
            // Pairs compare by day first and then by position, so position 0 finds the day's entry
            // whatever bar it points to.
            auto at = std::lower_bound(days.begin(), days.end(), std::make_pair(day, size_t(0)));
            // An action is judged only on a day with bars that has an earlier day with bars to
            // compare with. One dated on a day without bars is passed over.
            if (at == days.begin() || at == days.end() || at->first != day) continue;
            const int64_t prev = b.close[(at - 1)->second];
            const int64_t now = b.close[at->second];
            if (prev <= 0) continue;
            for (const Action* a : list) {
                if (a->kind == ActionKind::split && a->num > 0 && a->den > 0) {
                    // A 2:1 split should halve the price, so the expected ratio is den / num =
                    // 0.5.
                    const double expected = double(a->den) / double(a->num);
                    const double actual = double(now) / double(prev);
                    // Logarithms weigh a split and its reverse alike. Splits that move the price
                    // by less than about 22 % are skipped as too small to tell. For 2:1 the
                    // expected size is 0.693 and the limit 0.277: a close going from 100 to 80
                    // (0.223) is reported, one going to 75 (0.288) is not. A close at or below
                    // zero gives infinity or NaN, which fails the comparison.
                    if (std::abs(std::log(expected)) > 0.2 && std::abs(std::log(actual)) < std::abs(std::log(expected)) * 0.4)
                        add("SPLIT_NO_MOVE", id, day,
                            label + " has a " + std::to_string(a->num) + ":" + std::to_string(a->den) +
                                " split on record, but its close went from " + money(prev) + " to " + money(now) + ".");
                }
                if (a->kind == ActionKind::dividend) {
                    // Both sides are in millionths. This case comes first so that a dividend as
                    // large as the price gets its own finding and isn't measured against the drop
                    // as well.
                    if (a->amount >= prev)
                        add("DIV_GT_PRICE", id, day,
                            label + " pays a dividend of " + money(a->amount) + ", at least the previous close of " +
                                money(prev) + ".");
                    else if (a->amount * 10 >= prev) {
                        // Only dividends of at least a tenth of the previous close get here, and
                        // the close has to fall by at least half the dividend's share. With a
                        // previous close of 100 and a dividend of 20, a close of 95 (drop 0.05,
                        // under 0.1) is reported and one of 88 is not.
                        const double drop = double(prev - now) / double(prev);
                        const double share = double(a->amount) / double(prev);
                        if (drop < share / 2)
                            add("DIV_NO_DROP", id, day,
                                label + " pays a dividend of " + money(a->amount) + " (" + percent(share) +
                                    " of the price), but its close only went from " + money(prev) + " to " + money(now) + ".");
                    }
                }
            }
        }

        // How the security ends.
        if (s.delisting) {
            // Any action on record, of whatever kind or date, is enough to keep this finding away.
            if (s.delisting->date < dayNumber(core::Day{2018, 1, 1}) && s.actions.empty())
                add("DELISTED_NO_ACTIONS", id, s.delisting->date,
                    label + " was delisted on " + dayOf(s.delisting->date).iso() + " with no corporate action on record.");
        } else if (s.kind != SecurityKind::index && s.kind != SecurityKind::future && days.back().first < lastDay) {
            // Reached only without a delisting on record. Indexes and futures are exempt, and
            // `lastDay` comes from the security's own exchange where that has a calendar.
            add("ENDS_NO_DELIST", id, days.back().first,
                whose("last bar") + " is on " + dayOf(days.back().first).iso() + ", before the data’s last day " +
                    dayOf(lastDay).iso() + ", and no delisting is recorded.");
        }

        // Futures rolls.
        if (s.kind == SecurityKind::future) {
            std::vector<double> gaps;
            std::vector<DayNumber> rollDays;
            for (const auto& a : s.actions)
                if (a.kind == ActionKind::roll && a.date <= open.through()) {
                    rollDays.push_back(a.date);
                    // The gap is relative to `from`: 100 against a price of 102 gives 0.02. A roll
                    // whose `from` is 0 can't be measured, but its day still counts as a roll for
                    // the NO_ROLLS check.
                    if (a.from != 0) gaps.push_back(std::abs(double(a.price - a.from) / double(a.from)));
                }
            if (!gaps.empty()) {
                std::vector<double> sorted = gaps;
                std::sort(sorted.begin(), sorted.end());
                // A summary rather than a fault, so it has no date. With an even number of gaps
                // the median is the upper of the middle two: 1, 2, 3 and 9 % give 3 %.
                add("ROLLS", id, std::nullopt,
                    label + " rolls " + grouped(static_cast<int64_t>(gaps.size())) + " times; the median gap between the old and new "
                                                                    "contract is " +
                        percent(sorted[sorted.size() / 2]) + ", the largest " + percent(sorted.back()) + ".");
            }
            DayNumber from = days.front().first;
            // The last bar's day closes the list, so the stretch after the last roll is measured
            // too, and a future without rolls is measured over its whole span.
            rollDays.push_back(days.back().first);
            for (DayNumber d : rollDays) {
                if (d - from > 365) {
                    add("NO_ROLLS", id, from, label + " goes " + grouped(d - from) + " days without a roll from " +
                                                  dayOf(from).iso() + ".");
                    // Only the first stretch of more than 365 days is reported for each future.
                    break;
                }
                from = d;
            }
        }
    }

    // Runs the checks that look across securities. qualityOf calls it after the securities are
    // done, so its findings follow theirs.
    void storeWide() {
        const auto& all = store.allDates();
        // The number of dates up to and including `through()`. With none or one visible, the loop
        // below has no pair to compare.
        const size_t visible = static_cast<size_t>(std::upper_bound(all.begin(), all.end(), open.through()) - all.begin());
        for (size_t k = 1; k < visible; ++k)
            if (all[k] - all[k - 1] > 30)
                add("CALENDAR_GAP", std::nullopt, all[k - 1],
                    grouped(all[k] - all[k - 1]) + " days pass with no trading day after " + dayOf(all[k - 1]).iso() + ".");

        // Thin days, per exchange with enough securities.
        std::map<std::string, std::vector<size_t>> byExchange;
        for (size_t i = 0; i < store.size(); ++i) byExchange[store.security(i).exchange].push_back(i);
        for (const auto& [exchange, list] : byExchange) {
            // With fewer than 10 securities, a few missing bars would already look like a thin
            // day.
            if (list.size() < 10) continue;
            std::map<DayNumber, int64_t> counts;
            for (size_t i : list) {
                BarColumns b = open.visibleBars(i);
                // Intraday bars repeat their date, so a security is counted once per day by
                // skipping a date equal to the one before. The starting value matches no real day.
                DayNumber last = INT32_MIN;
                for (DayNumber d : b.date)
                    if (d != last) {
                        counts[d]++;
                        last = d;
                    }
            }
            // `series`, `perDay`, `thin` and `medians` share one index per day. A day on which no
            // security of the exchange has a bar is not in `counts`, and so can't be found thin
            // here.
            std::vector<std::pair<DayNumber, int64_t>> series(counts.begin(), counts.end());
            std::vector<int64_t> perDay, medians;
            for (const auto& [d, c] : series) perDay.push_back(c);
            const std::vector<char> thin = thinDates(perDay, list.size(), &medians);
            for (size_t k = 0; k < series.size(); ++k)
                if (thin[k])
                    add("THIN_DATE", std::nullopt, series[k].first,
                        "Only " + grouped(series[k].second) + " of about " + grouped(medians[k]) + " securities on " +
                            exchange + " have a bar on " + dayOf(series[k].first).iso() + ".");
        }

        // Reused tickers.
        std::map<std::string, std::vector<size_t>> holders;
        for (size_t i = 0; i < store.size(); ++i)
            for (const auto& t : store.security(i).tickers)
                if (t.from <= open.through()) holders[t.ticker].push_back(i);
        for (const auto& [ticker, list] : holders) {
            // One security may carry the same ticker in several spans, which is no reuse, so
            // distinct securities are counted. The finding goes to the one placed last in the
            // store.
            std::set<size_t> distinct(list.begin(), list.end());
            if (distinct.size() < 2) continue;
            const auto& later = store.security(*distinct.rbegin());
            add("REUSED_TICKER", later.id, std::nullopt,
                ticker + " names " + grouped(static_cast<int64_t>(distinct.size())) + " securities over time; look-ups resolve it by date.");
        }

        // Index days without members.
        std::map<std::string, std::vector<const Membership*>> byIndex;
        for (const auto& m : store.members()) byIndex[m.index].push_back(&m);
        auto trading = open.tradingDays();
        for (const auto& [index, list] : byIndex) {
            // Each list holds at least one membership, so both bounds get a real value. A
            // membership without an end counts as lasting to `through()`.
            DayNumber first = INT32_MAX, last = INT32_MIN;
            for (const auto* m : list) {
                first = std::min(first, m->from);
                last = std::max(last, m->to.value_or(open.through()));
            }
            last = std::min(last, open.through());
            std::vector<int> count;
            auto b = std::lower_bound(trading.begin(), trading.end(), first);
            auto e = std::upper_bound(trading.begin(), trading.end(), last);
            // The trading days between the index's first and last membership, so days before it
            // had any member aren't reported. If every membership starts after `through()`, the
            // span is empty.
            std::vector<DayNumber> span(b, e);
            count.assign(span.size(), 0);
            for (const auto* m : list) {
                // `to` is the last day of membership and counts, hence upper_bound for the end. On
                // trading days 10, 11, 12, 13 a membership from 11 to 12 gives positions 1 up to,
                // not including, 3.
                auto from = std::lower_bound(span.begin(), span.end(), m->from) - span.begin();
                auto to = std::upper_bound(span.begin(), span.end(), m->to.value_or(INT32_MAX)) - span.begin();
                for (auto k = from; k < to; ++k) count[static_cast<size_t>(k)]++;
            }
            size_t k = 0;
            while (k < span.size()) {
                if (count[k] > 0) {
                    ++k;
                    continue;
                }
                size_t j = k;
                while (j < span.size() && count[j] == 0) ++j;
                add("INDEX_NO_MEMBERS", std::nullopt, span[k],
                    index + " has no members on " + grouped(static_cast<int64_t>(j - k)) + " trading days from " + dayOf(span[k]).iso() + ".");
                k = j;
            }
        }
    }
};

}  // namespace

// Makes all findings first, then counts them, cuts the list to `limit` and names the securities of
// what is left. The totals have to be taken before the cut, since they also cover findings that
// aren't listed.
core::QualityReport qualityOf(const OpenStore& open, std::optional<int64_t> limit) {
    open.store()->verifyFiles();  // every file as written, before anything is judged from it
    Checker c(open);
    {
        // One id held by two securities: the store can answer only one of them by id.
        std::map<int64_t, int> ids;
        for (const auto& s : open.store()->securities()) ++ids[s.id.rawValue];
        for (const auto& [id, n] : ids)
            if (n > 1)
                c.add("DUPLICATE_ID", core::SecurityID{id}, std::nullopt,
                      "Security id " + std::to_string(id) + " is held by " + grouped(n) + " securities.");
    }
    const auto& all = open.store()->allDates();
    auto end = std::upper_bound(all.begin(), all.end(), open.through());
    // The date before `end` is the last visible one. When none is visible there is nothing to step
    // back to, and 0 is used.
    const DayNumber lastDay = end == all.begin() ? 0 : *(end - 1);
    for (size_t i = 0; i < open.store()->size(); ++i) {
        // A security's own exchange may close earlier than the data's last day; judge against it.
        auto cal = open.store()->calendar(open.store()->security(i).exchange);
        auto calEnd = std::upper_bound(cal.begin(), cal.end(), open.through());
        // An exchange with no calendar day up to `through()` is judged against the whole store's
        // last visible day instead.
        c.security(i, calEnd == cal.begin() ? lastDay : *(calEnd - 1));
    }
    c.storeWide();
    core::QualityReport report;
    report.total = static_cast<int64_t>(c.findings.size());
    for (const auto& f : c.findings) report.byCode[f.code]++;
    // A negative limit counts as 0, which returns the totals with no findings listed.
    const int64_t cap = std::max<int64_t>(0, limit.value_or(kDefaultQualityLimit));
    report.truncated = report.total > cap;
    // A cut list keeps every code in view: findings are listed by their place within their code
    // (each code's first, then each code's second, ...), in the check's order otherwise.
    std::vector<std::pair<size_t, size_t>> order;  // (place within code, position)
    std::map<std::string, size_t> seen;
    // Codes A, A, B, A get the places 0, 1, 0, 2. Sorted by place and then position they are
    // listed as first A, B, second A, third A, so a limit of 2 still shows both codes.
    for (size_t k = 0; k < c.findings.size(); ++k) order.push_back({seen[c.findings[k].code]++, k});
    // A list that fits the limit keeps the check's own order.
    if (report.truncated) std::stable_sort(order.begin(), order.end());
    const size_t n = static_cast<size_t>(std::min<int64_t>(cap, report.total));
    for (size_t k = 0; k < n; ++k) report.findings.push_back(c.findings[order[k].second]);
    // Each listed finding names its security as the data library shows securities: by the ticker
    // it carried on the finding's day (else its latest) and its name. An id two securities hold
    // names neither.
    std::map<int64_t, int> holders;
    for (const auto& s : open.store()->securities()) ++holders[s.id.rawValue];
    for (auto& f : report.findings) {
        // Findings about no security have nothing to name. For a shared id, indexOf could return
        // only one of the holders, perhaps the wrong one.
        if (!f.security || holders[f.security->rawValue] != 1) continue;
        const auto at = open.store()->indexOf(*f.security);
        if (!at) continue;
        const SecurityInfo& s = open.store()->security(*at);
        // A null result means that no ticker is known for the day, and the one as of `through()`
        // is used, as it is for findings without a date.
        const std::string* onDay = f.date ? s.tickerOn(dayNumber(*f.date)) : nullptr;
        const std::string& ticker = onDay ? *onDay : s.tickerAsOf(open.through());
        if (!ticker.empty()) f.ticker = ticker;
        if (!s.name.empty()) f.name = s.name;
    }
    return report;
}

}  // namespace qm::engine::data
