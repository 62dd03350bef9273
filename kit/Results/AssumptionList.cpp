#include "kit/Results/AssumptionList.h"

#include <QLocale>
#include <QStringList>

#include "kit/Design/DateText.h"
#include "kit/Results/ReplayTexts.h"

namespace qm::kit::AssumptionList {

namespace {

std::string assumptionUnit(const core::RunFolder& run) { return run.manifest.barMinutes ? "bar" : "day"; }

std::string assumptionBars(const core::RunFolder& run) {
    return run.manifest.barMinutes ? std::to_string(*run.manifest.barMinutes) + "-minute" : "daily";
}

}  // namespace

std::string andList(const std::vector<std::string>& items) {
    QStringList list;
    for (const auto& s : items) list << QString::fromStdString(s);
    return QLocale().createSeparatedList(list).toStdString();
}

std::optional<Assumption> weightsByDate(const core::Json& portfolio) {
    if (!portfolio.is_object()) return std::nullopt;
    auto it = portfolio.find("weight_segments");
    if (it == portfolio.end() || !it->is_array() || it->empty()) return std::nullopt;
    std::vector<std::string> segments;
    for (const auto& seg : *it) {
        if (!seg.is_object()) continue;
        auto from = seg.find("from");
        auto weights = seg.find("weights");
        if (from == seg.end() || !from->is_string() || weights == seg.end() || !weights->is_array()) continue;
        const auto day = core::Day::fromIso(from->get<std::string>());
        if (!day) continue;
        segments.push_back("from " + DateText::day(*day) + ": " + andList(ReplayTexts::weightTexts(*weights)));
    }
    const size_t k = segments.size();
    Assumption a;
    a.title = "Weights by date";
    a.symbol = "chart.pie";
    a.shortText = k == 1 ? "1 set of weights" : std::to_string(k) + " sets of weights";
    std::string joined;
    for (size_t i = 0; i < k; ++i) joined += (i ? "; " : "") + segments[i];
    auto mode = portfolio.find("mode");
    const bool sleeves = mode != portfolio.end() && mode->is_string() && mode->get<std::string>() == "sleeves";
    a.text = "The strategies\u2019 weights change: " + joined + ". " +
             (sleeves ? "On each of those days the sleeves rebalance towards the new weights."
                      : "Each strategy sizes from its new share from that day\u2019s close; nothing is sold for it.");
    return a;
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
    same.stopFirst = as.sameBar == core::SameBar::stopFirst;
    const std::string reading = same.stopFirst ? "the stop fills first: the cautious reading"
                                               : "the target fills first: the hopeful reading";
    same.shortText = same.stopFirst ? "The stop fills first" : "The target fills first";
    same.text = "When a " + unit + " reaches both a stop and a target, " + reading + ", since " + assumptionBars(run) +
                " bars don\u2019t say which came first.";
    out.push_back(same);

    if (run.config.portfolio)
        if (auto w = weightsByDate(run.config.portfolio->json())) out.push_back(*w);

    Assumption delist;
    delist.title = "Delistings";
    delist.symbol = "xmark.circle";
    const std::string others = " Acquisitions, mergers and spinoffs close without one.";
    if (as.delisting.stressTotalLoss.value_or(false)) {
        delist.shortText = "A total loss: a stress test";
        delist.text = "Every holding that delists for poor performance (or an unknown reason) is a total loss: this "
                      "run is a stress test." + others;
        delist.diagram = Assumption::Diagram::totalLoss;
    } else {
        delist.shortText = "Haircut off the last close";
        std::vector<std::string> phrases;
        const std::tuple<const std::optional<core::Ppm>*, const char*, const char*> groups[] = {
            {&as.delisting.nyseAmex, "NYSE, NYSE American and NYSE Arca", "NYSE"},
            {&as.delisting.nasdaq, "Nasdaq", "Nasdaq"},
            {&as.delisting.other, "other exchanges", "Other"}};
        for (const auto& [cut, group, label] : groups) {
            if (!*cut) continue;
            phrases.push_back(ReplayTexts::percent(**cut) + " on " + group);
            delist.haircuts.emplace_back(label, double((*cut)->value) / 1'000'000.0);
        }
        std::string joined;
        for (size_t i = 0; i < phrases.size(); ++i) joined += (i ? ", " : "") + phrases[i];
        delist.text = "A holding that delists for poor performance (or an unknown reason) closes at its last close less "
                      "a haircut" + (phrases.empty() ? std::string(".") : ": " + joined + ".") + others;
        if (!delist.haircuts.empty()) delist.diagram = Assumption::Diagram::haircuts;
    }
    out.push_back(delist);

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
    const auto exchanges = run.config.exchanges();
    if (!(exchanges.size() == 1 && exchanges[0] == "US")) {
        std::string codes;
        for (size_t i = 0; i < exchanges.size(); ++i) codes += (i ? ", " : "") + exchanges[i];
        Assumption ex{"Exchanges", "building.columns", codes,
                      "Each security trades on its exchange\u2019s days (" + andList(exchanges) +
                          "), and an order waits for its security\u2019s next session."};
        if (exchanges.size() >= 2)
            ex.text += " The run is on the days any of them trades; marks carry over a day a security\u2019s exchange "
                       "is closed, a strategy rebalances on days all its exchanges trade, and a year counts the run\u2019s "
                       "days per 365.25 calendar days.";
        out.push_back(ex);
    }

    Assumption volume;
    volume.title = "Volume";
    volume.symbol = "chart.bar";
    volume.diagram = Assumption::Diagram::volume;
    if (!as.volumeCap) {
        volume.shortText = "No cap";
        volume.text = "No volume cap: every order fills in full, however thin the day\u2019s trading.";
    } else {
        const std::string cap = ReplayTexts::percent(*as.volumeCap);
        volume.shortText = "Up to " + cap + " of a " + unit + "\u2019s volume";
        volume.text = "Each order fills at most " + cap +
                      " of the day\u2019s volume. Unfilled entries are cancelled; unfilled exits carry over to the next open.";
        volume.volumeCap = double(as.volumeCap->value) / 1'000'000.0;
    }
    out.push_back(volume);

    if (as.borrowAssumed) {
        out.push_back({"Borrow costs assumed", "percent", "A flat rate",
                       "Borrow costs are assumed: shorts paid a flat configured rate, not each stock\u2019s actual cost "
                       "to borrow."});
    }
    return out;
}

}  // namespace qm::kit::AssumptionList
