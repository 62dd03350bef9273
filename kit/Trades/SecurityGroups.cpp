/*
 * Builds the profit rows per sector or industry, the sentence that reconciles an account's start
 * and end, and the range of days for a security's chart. The group rows are either copied from the
 * breakdown or added up from single securities by GroupRow::summed, and both paths yield the same
 * row type. The functions keep no state between calls.
 */
#include "kit/Trades/SecurityGroups.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "kit/Design/Format.h"

namespace qm::kit {
namespace {

// Strips spaces and tabs alone; a string of nothing else comes back empty, since b stops at a.
std::string securityGroupsTrim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace

std::vector<GroupRow> GroupRow::summed(const std::vector<core::RunBreakdown::SecurityResult>& rows, MoneyGroup by,
                                       std::optional<double> start) {
    std::vector<std::string> order;
    // The pointers refer to elements of rows, which must stay unchanged until the sums are done.
    std::map<std::string, std::vector<const core::RunBreakdown::SecurityResult*>> members;
    for (const auto& r : rows) {
        const auto& value = by == MoneyGroup::industry ? r.industry : r.sector;
        std::string name = value ? securityGroupsTrim(*value) : std::string();
        // Missing and blank values share one group, together with securities whose value really is
        // this word.
        if (name.empty()) name = "Unclassified";
        auto [it, added] = members.try_emplace(name);
        if (added) order.push_back(name);
        it->second.push_back(&r);
    }
    std::vector<GroupRow> out;
    for (const auto& name : order) {
        GroupRow g;
        g.name = name;
        int64_t wins = 0;
        for (const auto* m : members[name]) {
            ++g.securities;
            g.closed += m->closed;
            g.open += m->open;
            wins += m->wins;
            g.pnl += m->pnl;
        }
        // Taken from the summed counts, not averaged over securities: 3 wins of 4 and 1 of 6 give
        // 4 / 10 = 0.4. A group with nothing closed keeps no rate.
        if (g.closed > 0) g.winRate = double(wins) / double(g.closed);
        // A fraction, not a percentage: 500 on a start of 10,000 gives 0.05. Without a positive
        // start it stays unset.
        if (start && *start > 0) g.pnlPct = g.pnl / *start;
        out.push_back(g);
    }
    std::stable_sort(out.begin(), out.end(), [](const GroupRow& a, const GroupRow& b) {
        if (a.pnl != b.pnl) return a.pnl > b.pnl;
        return a.name < b.name;
    });
    return out;
}

std::vector<GroupRow> SecurityGroups::groups(const core::RunBreakdown& breakdown,
                                             const std::vector<core::RunBreakdown::SecurityResult>& rows, MoneyGroup by,
                                             std::optional<int64_t> strategy) {
    const auto& engine = by == MoneyGroup::industry ? breakdown.byIndustry : breakdown.bySector;
    // The breakdown's list keeps its own order, and an empty list still counts as present. With a
    // strategy picked the rows are summed as passed: nothing here filters them by strategy, so the
    // caller must have done so.
    if (!strategy && engine) {
        std::vector<GroupRow> out;
        for (const auto& g : *engine) out.push_back({g.name, g.securities, g.closed, g.open, g.winRate, g.pnl, g.pnlPct});
        return out;
    }
    std::optional<double> start;
    if (breakdown.notInTrades) start = breakdown.notInTrades->start;
    return GroupRow::summed(rows, by, start);
}

std::string SecurityGroups::notInTrades(const core::RunBreakdown::NotInTrades& n, const core::Currency& currency,
                                        const QLocale& locale) {
    auto plain = [&](double v) { return Format::dollars(v, currency, false, locale); };
    auto sign = [&](double v) { return Format::signedDollars(v, currency, locale); };
    std::string parts = "the trades made " + sign(n.trades);
    // The transfers clause is left out at exactly zero, while the rest always gets a clause, so
    // the sentence stays complete.
    if (n.transfers != 0) parts += ", transfers came to " + sign(n.transfers);
    const std::string rest =
        n.rest != 0 ? sign(n.rest) + " came from no trade (interest and rebates)" : std::string("nothing came from outside them");
    return "From " + plain(n.start) + " to " + plain(n.end) + ": " + parts + " and " + rest + ".";
}

std::pair<core::Day, core::Day> SecurityGroups::chartDays(const core::RunBreakdown::SecurityResult& row) {
    const core::Day from = row.firstEntry;
    const core::Day to = row.lastExit.value_or(row.firstEntry);
    return to < from ? std::make_pair(to, from) : std::make_pair(from, to);
}

}  // namespace qm::kit
