/*
 * Sorts a run's costs and income into two lists and writes the line under them. Both lists come
 * from one helper that formats amounts and drops zero rows, and carry is routed to one side by its
 * sign. The subtitle joins the share of starting equity, when there is one to tell, to a remark on
 * slippage.
 */
#include "kit/Results/CostsContent.h"

#include <QLocale>

#include "kit/Design/Format.h"

namespace qm::kit {

CostsContent CostsContent::make(const core::RunBreakdown::Costs& c, double startEquity, const core::Currency& currency,
                                const std::string& carryHelp) {
    // The title's total is passed in, not summed from the rows, so a new cost needs both a row
    // here and a place in paid() or earned().
    auto list = [&](const char* title, double total, const char* empty,
                    std::initializer_list<std::tuple<const char*, double, std::string>> rows) {
        MetricListContent l{title, Format::dollars(total, currency, true), {}, std::string(empty)};
        for (const auto& [label, amount, help] : rows)
            if (amount != 0) l.metrics.push_back({label, Format::dollars(amount, currency, true), help, false});
        return l;
    };
    // One signed figure serves both lists: -4.5 shows as 4.5 under Paid and as zero, hence no row,
    // under Earned. A missing carry counts as zero and shows in neither.
    const double carry = c.carry.value_or(0);
    CostsContent out;
    out.paid = list("Paid", c.paid(), "Nothing: no commission, borrow fees, dividends on shorts or margin interest.",
                    {{"Commissions", c.commissions, "Every fill\u2019s commission, entries and exits."},
                     {"Borrow fees", c.borrowFees, "Fees for borrowing the shares sold short."},
                     {"Dividends on shorts", c.shortDividends, "Dividends a short position pays to the lender."},
                     {"Margin interest", c.marginInterest, "Interest on borrowed cash in a Reg T account."},
                     {"Carry", carry < 0 ? -carry : 0.0, carryHelp}});
    out.earned = list("Earned", c.earned(), "Nothing: no dividends, interest on cash or rebate on short proceeds.",
                      {{"Dividends", c.dividendsReceived, "Dividends paid on long positions."},
                       {"Interest on cash", c.cashInterest, "Interest on idle cash, at the run\u2019s cash rate."},
                       {"Rebate on short proceeds", c.shortRebate, "Interest on the cash held as collateral for shorts."},
                       {"Carry", carry > 0 ? carry : 0.0, carryHelp}});
    std::string sub;
    // Guards the division, and leaves the share out when nothing was paid; the subtitle is then
    // the slippage remark alone.
    if (startEquity > 0 && c.paid() > 0)
    {
        // Something paid never reads as nothing: a share that rounds to 0.00% says it is less.
        const double share = c.paid() / startEquity;
        // Compared as text, so the test follows the formatter's own rounding: 3 paid on 100,000 is
        // 0.003%, which shows like zero and becomes "less than 0.01%".
        const std::string shown = Format::percent(share, 2);
        sub = "Paid " + (shown == Format::percent(0.0, 2) ? "less than " + Format::percent(0.0001, 2) : shown) +
              " of the starting equity  \u00b7  ";
    }
    sub += c.slippageBps > 0 ? "Slippage of " + QLocale().toString(c.slippageBps).toStdString() +
                                   " bps is inside the fill prices"
                             : "No slippage";
    out.subtitle = sub;
    return out;
}

}  // namespace qm::kit
