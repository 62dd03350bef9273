/*
 * Lists in words the assumptions behind a finished run, so that a reader can judge its results.
 * The entries are built in display order from the run's recorded assumptions, configuration,
 * manifest and metrics. Fills, the stop-and-target rule, delistings and volume appear for each
 * run; the others are added only when the run used the feature. Helpers word the strategy depth,
 * the portfolio weights and the futures and forex rules, and return text or entries without
 * touching the run. An entry can also carry figures for a diagram, which must agree with its
 * sentence.
 */
#include "kit/Results/AssumptionList.h"

#include <QLocale>
#include <QStringList>

#include "core/messages/PortfolioRebalance.h"
#include "core/values/Quantity.h"
#include "kit/Design/DateText.h"
#include "kit/Design/RebalanceWords.h"
#include "kit/Results/ReplayTexts.h"
#include "kit/Results/StrategyDepth.h"

namespace qm::kit::AssumptionList {

namespace {

// The presence of a bar length is what marks a run as intraday. Fill and volume wording takes its
// unit from here, so "next day's open" becomes "next bar's open".
std::string assumptionUnit(const core::RunFolder& run) { return run.manifest.barMinutes ? "bar" : "day"; }

std::string assumptionBars(const core::RunFolder& run) {
    return run.manifest.barMinutes ? std::to_string(*run.manifest.barMinutes) + "-minute" : "daily";
}

}  // namespace

// The separators come from the default locale, unlike the lists elsewhere here that are joined by
// hand with commas or semicolons.
std::string andList(const std::vector<std::string>& items) {
    QStringList list;
    for (const auto& s : items) list << QString::fromStdString(s);
    return QLocale().createSeparatedList(list).toStdString();
}

std::optional<Assumption> weightsByDate(const core::Json& portfolio) {
    if (!portfolio.is_object()) return std::nullopt;
    auto it = portfolio.find("weight_segments");
    // No entry is made when the portfolio isn't an object or its segments are missing, not an
    // array or empty, as the weights then don't change by date.
    if (it == portfolio.end() || !it->is_array() || it->empty()) return std::nullopt;
    std::vector<std::string> segments;
    for (const auto& seg : *it) {
        if (!seg.is_object()) continue;
        auto from = seg.find("from");
        auto weights = seg.find("weights");
        // The JSON is read leniently: a segment without a text date and an array of weights is
        // skipped, as is one whose date can't be parsed, and the rest are still listed.
        if (from == seg.end() || !from->is_string() || weights == seg.end() || !weights->is_array()) continue;
        const auto day = core::Day::fromIso(from->get<std::string>());
        if (!day) continue;
        segments.push_back("from " + DateText::day(*day) + ": " + andList(ReplayTexts::weightTexts(*weights)));
    }
    // The count is of the segments that could be read, not of the array's length, so the short
    // text agrees with the list in the sentence.
    const size_t k = segments.size();
    Assumption a;
    a.title = "Weights by date";
    a.symbol = "chart.pie";
    a.shortText = k == 1 ? "1 set of weights" : std::to_string(k) + " sets of weights";
    std::string joined;
    for (size_t i = 0; i < k; ++i) joined += (i ? "; " : "") + segments[i];
    auto mode = portfolio.find("mode");
    // The type is checked before the value is read, as get would throw on a non-string. A missing
    // or different mode takes the wording for strategies that share one account of positions.
    const bool sleeves = mode != portfolio.end() && mode->is_string() && mode->get<std::string>() == "sleeves";
    a.text = "The strategies\u2019 weights change: " + joined + ". " +
             (sleeves ? "On each of those days the sleeves rebalance towards the new weights."
                      : "Each strategy sizes from its new share from that day\u2019s close; nothing is sold for it.");
    return a;
}

// The strategy-depth entries: scheduled rebalancing, adding to positions and scaling out of each
// strategy, then the portfolio's rebalancing between sleeves and its weights by date.
std::vector<Assumption> depth(const core::EngineConfig& config) {
    std::vector<Assumption> out;
    const auto strategies = StrategyDepth::of(config);
    for (size_t i = 0; i < strategies.size(); ++i) {
        const auto& s = strategies[i];
        // Strategies are numbered from 1, and only when there are two or more: the second of three
        // reads "Strategy 2 ", a lone one "The strategy ". The trailing space is part of the
        // prefix.
        const std::string prefix = strategies.size() >= 2 ? "Strategy " + std::to_string(i + 1) + " " : "The strategy ";
        if (s.rebalance) {
            const auto& r = *s.rebalance;
            std::string text = prefix + "rebalances " + RebalanceWords::when(r.every) +
                               ", and on the run\u2019s first day: it holds the best-ranked securities its entry rules "
                               "allow, each resized to its size, and sells the rest. Between those days it makes no new "
                               "entries; stops, targets and exits still work.";
            // The keep rank and the resize band are optional, and each adds its own sentence only
            // when set. Those sentences start with a space because they follow a full stop.
            if (r.keep) text += " A security it holds keeps its place while it ranks in the top " + std::to_string(*r.keep) + ".";
            if (r.band) text += " A resize smaller than " + ReplayTexts::percent(*r.band) + " of the target\u2019s size is skipped.";
            out.push_back({"Rebalancing", "arrow.triangle.2.circlepath",
                           RebalanceWords::title(r.every) + ", the top-ranked held", text});
        }
        if (s.maxAdds) {
            const int64_t m = *s.maxAdds;
            // The short text and the sentence need different forms of the same limit: 1 gives
            // "Once a trade" and "once", 3 gives "Up to 3 times a trade" and "up to 3 times".
            const std::string shortText = m == 1 ? "Once a trade" : "Up to " + std::to_string(m) + " times a trade";
            const std::string middle = m == 1 ? "once" : "up to " + std::to_string(m) + " times";
            out.push_back({"Adding to positions", "plus.square.on.square", shortText,
                           prefix + "adds to a held position when its add condition holds, " + middle +
                               " a trade. Its stop and target then follow the average cost of the shares held."});
        }
        if (!s.scaleOut.empty()) {
            const auto& steps = s.scaleOut;
            Assumption a{"Scaling out", "square.split.1x2", "", ""};
            // Three wordings follow: a single step, several steps triggered by a condition, and
            // several steps at profit targets. A single step may itself have a target or a
            // condition.
            if (steps.size() == 1) {
                a.shortText = ReplayTexts::percent(steps[0].pct) + " once a trade";
                a.text = prefix + "sells " + ReplayTexts::percent(steps[0].pct) + " of a position, once a trade, " +
                         (steps[0].at ? "at a partial profit target " + ReplayTexts::percent(*steps[0].at) + " from the average cost"
                                      : std::string("when its scale-out condition holds")) +
                         ".";
            } else {
                const std::string n = std::to_string(steps.size());
                a.shortText = "In up to " + n + " steps";
                // The first step decides for them all. Without a target there, the steps are
                // worded as repeats of one condition, and only the first step's percentage is
                // quoted.
                if (!steps[0].at) {
                    a.text = prefix + "sells " + ReplayTexts::percent(steps[0].pct) +
                             " of a position when its scale-out condition holds, up to " + n +
                             " times a trade. Each sale is a share of the position held at the first.";
                } else {
                    std::string joined;
                    // Steps are listed in their configured order, for example "50% at 5%, then 25%
                    // at 10%". A later step without a target is worded with 0, so an empty
                    // optional is never dereferenced.
                    for (size_t k = 0; k < steps.size(); ++k)
                        joined += (k ? ", then " : "") + ReplayTexts::percent(steps[k].pct) + " at " +
                                  ReplayTexts::percent(steps[k].at.value_or(core::Ppm{0}));
                    a.text = prefix + "scales out in " + n + " steps at partial profit targets from the average cost: " +
                             joined + ". Each step is a share of the position held at the first.";
                }
            }
            out.push_back(a);
        }
    }
    // The strategies' own entries are already in the list, so a run without a portfolio, or with
    // one that isn't an object, returns them as they are.
    if (!config.portfolio) return out;
    const core::Json& portfolio = config.portfolio->json();
    if (!portfolio.is_object()) return out;
    if (auto member = portfolio.find("rebalance"); member != portfolio.end()) {
        // A rebalance member that can't be read as a schedule adds no entry, and the weights by
        // date below are still considered.
        if (const auto r = core::PortfolioRebalance::fromValue(core::JSONValue(*member))) {
            std::string text = "The sleeves rebalance " + RebalanceWords::when(r->every) +
                               ", but not on the run\u2019s first day: those above their weight\u2019s share of the "
                               "whole pass spare cash to those below, at most the cash each holds above its margin "
                               "requirement.";
            // Selling is a second resort after moving spare cash, and the short text repeats the
            // same choice. Both must change together if the rule does.
            text += r->sell ? " When that isn\u2019t enough, a sleeve still above its share sells part of each of its "
                              "longs, in proportion, at the next session, and the cash moves the day after."
                            : " Nothing is sold to rebalance.";
            // The band is a raw number of parts per million, wrapped so that it can be worded as a
            // percentage. A band of 0 excludes no sleeve and adds no sentence.
            if (r->band >= 1)
                text += " A sleeve within " + ReplayTexts::percent(core::Ppm{r->band}) + " of its share takes no part.";
            out.push_back({"Rebalancing between sleeves", "arrow.left.arrow.right",
                           RebalanceWords::title(r->every) + ", " + (r->sell ? "selling if need be" : "spare cash only"),
                           text});
        }
    }
    if (auto w = weightsByDate(portfolio)) out.push_back(*w);
    return out;
}

namespace {

// The margins of a settled market: each rate as the account sets it, else the engine's default.
std::pair<core::Ppm, core::Ppm> settledRates(const std::optional<core::SettledMargin>& set, core::SettledRates defaults) {
    // Both defaults are dereferenced unchecked, so the defaults passed in must have each rate set.
    // The account then overrides the rates one by one: setting only the initial rate leaves the
    // maintenance rate at its default.
    core::Ppm initial = *defaults.initial, maint = *defaults.maint;
    if (set) {
        if (set->initial) initial = *set->initial;
        if (set->maint) maint = *set->maint;
    }
    return {initial, maint};
}

}  // namespace

std::string futuresText(const std::optional<core::Account>& account) {
    std::string text =
        "Futures settle in cash at every close, so their gains and losses are cash each day. Each one is worth its "
        "price times its point value, and exposure counts that full value, so it can pass 100%. Fills are at the "
        "prices as traded; indicators see each chain adjusted by ratio at its rolls. A held chain rolls at the closes "
        "before the roll, paying slippage and commission on both contracts.";
    // A run without an account setting and an account without margins both end up with a null
    // pointer here, and both get the cash-account wording.
    const core::MarginConfig* margins = account ? account->margins() : nullptr;
    if (!margins) {
        return text + " In a cash account futures are fully backed: their whole value is held back from cash, so they "
                      "never borrow.";
    }
    const auto [initial, maint] = settledRates(margins->futures, core::SettledMargin::futuresDefaults);
    std::string chains;
    // Only the number of chains with their own rates is told, not the rates. An empty override
    // list adds nothing to the sentence.
    if (margins->futures && margins->futures->overrides) {
        const size_t n = margins->futures->overrides->size();
        if (n == 1) chains = ", with rates of its own for one chain";
        else if (n >= 2) chains = ", with rates of their own for " + std::to_string(n) + " chains";
    }
    return text + " On margin, a future needs " + ReplayTexts::percent(initial) + " of its value to open and " +
           ReplayTexts::percent(maint) + " to keep" + chains + ".";
}

std::string forexText(const std::optional<core::Account>& account) {
    std::string text =
        "Forex pairs trade in whole units of their base currency and settle in cash at every close, as futures do. "
        "Each day a held pair earns or pays carry, its base\u2019s interest rate less its quote\u2019s from rates.csv, "
        "counted act/360; a currency without a rate counts 0, flagged on the trade.";
    // The choice between cash and margin wording is made as for futures, but with the forex rates
    // and defaults, and with the added rule that a cash account can't short pairs.
    const core::MarginConfig* margins = account ? account->margins() : nullptr;
    if (!margins) {
        return text + " In a cash account pairs are fully backed: their whole value is held back from cash, and they "
                      "can\u2019t be sold short.";
    }
    const auto [initial, maint] = settledRates(margins->forex, core::SettledMargin::forexDefaults);
    return text + " On margin, a pair needs " + ReplayTexts::percent(initial) + " of its value to open and " +
           ReplayTexts::percent(maint) + " to keep.";
}

std::vector<Assumption> of(const core::RunFolder& run) {
    std::vector<Assumption> out;
    const auto& as = run.assumptions;
    const std::string unit = assumptionUnit(run);

    Assumption fill;
    fill.title = "Fills";
    fill.symbol = "clock";
    fill.diagram = Assumption::Diagram::fill;
    fill.fill = as.fill;
    // Each timing sets both the short text and the sentence. The timing is also stored in the
    // entry above, so the diagram shows the same case as the words.
    switch (as.fill) {
    case core::FillTiming::nextOpen:
        fill.shortText = "Next " + unit + "\u2019s open";
        fill.text = "Orders fill at the next " + unit + "\u2019s open, after the close that triggered them.";
        break;
    case core::FillTiming::nextClose:
        fill.shortText = "Next " + unit + "\u2019s close";
        fill.text = "Orders fill at the next " + unit + "\u2019s close, a full " + unit + " after the close that triggered them.";
        break;
    case core::FillTiming::sameCloseApprox:
        fill.shortText = "The same close, approximated";
        fill.text = "Orders fill at the same close that triggered them. That close isn\u2019t known until it prints, so "
                    "this is an approximation, flagged on every trade that used it.";
        break;
    }
    out.push_back(fill);

    Assumption same;
    same.title = "Stop and target on one " + unit;
    same.symbol = "arrow.up.and.down";
    same.diagram = Assumption::Diagram::sameBar;
    // One flag drives the diagram, the short text and the reading in the sentence, so the three
    // can't disagree.
    same.stopFirst = as.sameBar == core::SameBar::stopFirst;
    const std::string reading = same.stopFirst ? "the stop fills first: the cautious reading"
                                               : "the target fills first: the hopeful reading";
    same.shortText = same.stopFirst ? "The stop fills first" : "The target fills first";
    same.text = "When a " + unit + " reaches both a stop and a target, " + reading + ", since " + assumptionBars(run) +
                " bars don\u2019t say which came first.";
    out.push_back(same);

    // The depth entries go between the stop-and-target rule and delistings. They are moved because
    // the temporary list isn't used again.
    for (auto& a : depth(run.config)) out.push_back(std::move(a));

    Assumption delist;
    delist.title = "Delistings";
    delist.symbol = "xmark.circle";
    const std::string others = " Acquisitions, mergers and spinoffs close without one.";
    // An unset stress flag counts as off, which gives the ordinary haircut wording.
    if (as.delisting.stressTotalLoss.value_or(false)) {
        delist.shortText = "A total loss: a stress test";
        delist.text = "Every holding that delists for poor performance (or an unknown reason) is a total loss: this "
                      "run is a stress test." + others;
        delist.diagram = Assumption::Diagram::totalLoss;
    } else {
        delist.shortText = "Haircut off the last close";
        std::vector<std::string> phrases;
        // Each row pairs a pointer to an optional haircut with its long name for the sentence and
        // its short label for the diagram. The pointers refer to the run's own assumptions, so
        // nothing is copied.
        const std::tuple<const std::optional<core::Ppm>*, const char*, const char*> groups[] = {
            {&as.delisting.nyseAmex, "NYSE, NYSE American and NYSE Arca", "NYSE"},
            {&as.delisting.nasdaq, "Nasdaq", "Nasdaq"},
            {&as.delisting.other, "other exchanges", "Other"}};
        for (const auto& [cut, group, label] : groups) {
            // The first dereference reaches the optional, the second its value. A group without a
            // haircut is left out of both the sentence and the diagram.
            if (!*cut) continue;
            phrases.push_back(ReplayTexts::percent(**cut) + " on " + group);
            // Parts per million become a fraction for the diagram: 300,000 gives 0.3.
            delist.haircuts.emplace_back(label, double((*cut)->value) / 1'000'000.0);
        }
        std::string joined;
        for (size_t i = 0; i < phrases.size(); ++i) joined += (i ? ", " : "") + phrases[i];
        // With no group set, the sentence ends right after "a haircut" and no haircut diagram is
        // chosen.
        delist.text = "A holding that delists for poor performance (or an unknown reason) closes at its last close less "
                      "a haircut" + (phrases.empty() ? std::string(".") : ": " + joined + ".") + others;
        if (!delist.haircuts.empty()) delist.diagram = Assumption::Diagram::haircuts;
    }
    out.push_back(delist);

    // A run with coins is recognised by its statistics using the same number of days per year as
    // the combined markets. Without metrics this can't be told, so the entry is left out.
    if (run.metrics && run.metrics->daysPerYear() == core::Markets::both().daysPerYear()) {
        out.push_back({"Coins", "bitcoinsign.circle", "Every day, long only",
                       "Coins trade every day, long only, bought with cash. Stocks and ETFs trade on the exchange\u2019s "
                       "days, and an order for one waits for its next session. Returns are annualised over 365 days."});
    }
    if (run.manifest.barMinutes) {
        const std::string n = std::to_string(*run.manifest.barMinutes);
        out.push_back({"Intraday", "clock", n + "-minute bars",
                       "The run steps through " + n + "-minute bars, in the exchange\u2019s local time. Lookbacks and "
                       "holding periods count bars. A day\u2019s interest, dividends and splits happen at its session\u2019s "
                       "first bar, and its delistings, margin check and daily record at its last, so every statistic "
                       "reads daily equity. Margin is checked at each close only: pattern-day-trader rules, day-trading "
                       "buying power and extended hours aren\u2019t modelled."});
    }
    if (run.config.flatAtClose()) {
        out.push_back({"Flat at close", "moon.zzz", "Nothing held overnight",
                       "The strategy holds nothing overnight: each open position exits at the close of its session\u2019s "
                       "last bar, with slippage and commission, or at its next bar\u2019s open if it has no bar then."});
    }
    const core::Markets markets = run.config.markets();
    const auto& settings = run.config.run;
    if (markets.holdsFutures())
        out.push_back({"Futures", "chart.line.uptrend.xyaxis", "Settled in cash every close", futuresText(settings.account)});
    {
        const std::string c = run.currency().rawValue();
        // The entry appears when the run's currency isn't USD or when a security is priced in
        // another currency than the run's. A USD run of USD securities has none; one EUR security
        // among them is enough to add it.
        bool foreign = c != "USD";
        for (const auto& s : run.symbols) foreign = foreign || s.priceCurrency().rawValue() != c;
        if (foreign)
            out.push_back({"Currencies", "dollarsign.arrow.circlepath", "In " + c + ", at each day\u2019s rate",
                           "Money is in " + c + ": cash, commissions, interest and every amount here. A security priced "
                           "in another currency converts at each day\u2019s rate from the data\u2019s forex pairs, "
                           "directly, inverted or through USD: the open\u2019s rate for fills at the open and during the "
                           "day, the close\u2019s for marks, fills at the close and sizing. Its prices stay in its own "
                           "currency, and its P&L includes the currency\u2019s moves. One without a rate yet isn\u2019t "
                           "bought."});
    }
    if (markets.holdsForex())
        out.push_back({"Forex", "eurosign.circle", "Settled daily, with carry", forexText(settings.account)});
    const auto exchanges = run.config.exchanges();
    // Only a list of exactly "US" is taken as the ordinary case and left unmentioned. One other
    // exchange, or US together with another, gets the entry.
    if (!(exchanges.size() == 1 && exchanges[0] == "US")) {
        std::string codes;
        for (size_t i = 0; i < exchanges.size(); ++i) codes += (i ? ", " : "") + exchanges[i];
        Assumption ex{"Exchanges", "building.columns", codes,
                      "Each security trades on its exchange\u2019s days (" + andList(exchanges) +
                          "), and an order waits for its security\u2019s next session."};
        // The rules for differing calendars matter only when at least two exchanges are involved,
        // so a single foreign exchange gets just the first sentence.
        if (exchanges.size() >= 2)
            ex.text += " The run is on the days any of them trades; marks carry over a day a security\u2019s exchange "
                       "is closed, a strategy rebalances on days all its exchanges trade, and a year counts the run\u2019s "
                       "days per 365.25 calendar days.";
        out.push_back(ex);
    }
    if (settings.quantity && settings.quantity->shareDecimals && *settings.quantity->shareDecimals >= 1) {
        const QLocale locale;
        // The step is the smallest amount the configured decimals allow: 1 at 3 decimals is 0.001,
        // written with the locale's own decimal point. Zero decimals means whole shares, which the
        // condition above leaves out.
        const std::string step = core::Quantity{1, *settings.quantity->shareDecimals}.formatted(
            locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString());
        out.push_back({"Fractional shares", "chart.pie", "Steps of " + step,
                       "Shares trade in steps of " + step + "; shorts stay in whole shares."});
    }

    Assumption volume;
    volume.title = "Volume";
    volume.symbol = "chart.bar";
    volume.diagram = Assumption::Diagram::volume;
    // The absence of a cap is worded too, since filling in full on a thin day is itself an
    // assumption. The diagram is set either way, but its cap stays unset here.
    if (!as.volumeCap) {
        volume.shortText = "No cap";
        volume.text = "No volume cap: every order fills in full, however thin the day\u2019s trading.";
    } else {
        const std::string cap = ReplayTexts::percent(*as.volumeCap);
        volume.shortText = "Up to " + cap + " of a " + unit + "\u2019s volume";
        volume.text = "Each order fills at most " + cap +
                      " of the day\u2019s volume. Unfilled entries are cancelled; unfilled exits carry over to the next open.";
        // The diagram takes a fraction while the words take a percentage: 50,000 parts per million
        // is stored as 0.05.
        volume.volumeCap = double(as.volumeCap->value) / 1'000'000.0;
    }
    out.push_back(volume);

    if (as.borrowAssumed) {
        // The rate is quoted only when the settings hold a flat one. Otherwise the entry still
        // says that costs were assumed, but names no figure.
        if (settings.borrow && settings.borrow->isFlat()) {
            const std::string r = ReplayTexts::percent(settings.borrow->flatRate());
            out.push_back({"Borrow costs assumed", "percent", "A flat " + r + " a year",
                           "Borrow costs are assumed: shorts paid a flat configured rate of " + r +
                               " a year, not each stock\u2019s actual cost to borrow."});
        } else {
            out.push_back({"Borrow costs assumed", "percent", "A flat rate",
                           "Borrow costs are assumed: shorts paid a flat configured rate, not each stock\u2019s actual "
                           "cost to borrow."});
        }
    }
    if (const auto& stamp = run.manifest.lockbox) {
        // A run after the reveal is warned that its results there count only once; any other state
        // is described as held back. The reveal date is optional and its clause is dropped when
        // missing.
        if (stamp->state == core::LockboxState::revealed) {
            out.push_back({"Lockbox used", "lock.open.fill", "Saw the held-back data",
                           "This run saw the data the lockbox held back from " + DateText::day(stamp->start) +
                               (stamp->revealedAt ? ", revealed " + DateText::day(*stamp->revealedAt) : std::string()) +
                               ". Results over that period are a one-time test: tune the strategy on them and they are "
                               "in-sample too."});
        } else {
            // Two dates matter here: the start of the held-back data, and the earlier last day the
            // run saw. The embargo's trading days lie between them, so the sentence gives all
            // three figures.
            out.push_back({"Behind the lockbox", "lock.fill", "Data through " + DateText::day(stamp->dataThrough),
                           "The project\u2019s lockbox held back the data from " + DateText::day(stamp->start) +
                               " and the " + std::to_string(stamp->embargoDays) +
                               " trading days before it: this run saw data through " +
                               DateText::day(stamp->dataThrough) + " only."});
        }
    }
    return out;
}

}  // namespace qm::kit::AssumptionList
