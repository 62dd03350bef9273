/*
 * Turns one capacity test into sentences, table rows and chart coordinates, keeping no state
 * between calls. The sentence builders read the test directly, while copyText goes through rows,
 * so the copied table has the same lines in the same order. Fractions of volume pass through
 * share, which picks the number of digits by size and prints a dash for a missing value. For the
 * chart, Geometry::of must run first: it fixes the CAGR domain, the largest cut and the column
 * width that y, x and barHeight then scale by.
 */
#include "kit/Results/CapacityResult.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"

namespace qm::kit::CapacityResult {

namespace {

// The cap is held in millionths: 10,000 becomes 0.01 and reads 1%.
std::string capacityCap(const core::CapacityTest& test, const QLocale& locale) {
    return share(double(test.volumeCap.value) / 1'000'000.0, locale);
}

std::string capacityCount(int64_t n, const QLocale& locale) { return locale.toString(qlonglong(n)).toStdString(); }

}  // namespace

std::string share(std::optional<double> fraction, const QLocale& locale) {
    // NaN and infinity count as missing, which also keeps them out of the logarithm below.
    if (!fraction || !std::isfinite(*fraction)) return Format::dash;
    const double pct = *fraction * 100;
    // One or two significant digits, never fewer than the whole digits.
    int digits = 0;
    // Zero has no logarithm, so it keeps 0 digits and reads 0%.
    if (pct != 0) {
        // The power of ten of the leading digit sets the decimals. 0.003 gives 0.3, magnitude -1
        // and 2 decimals, so 0.30 before trimming; 1.23 has magnitude 0 and reads 1.2; 12.3 has
        // magnitude 1 and reads 12.
        const int magnitude = int(std::floor(std::log10(std::fabs(pct))));
        digits = std::max(0, 1 - magnitude);
    }
    QString text = locale.toString(pct, 'f', digits);
    // Trailing zeros of the fraction add no digit of meaning: 1.0% reads 1%.
    if (digits > 0) {
        // The loop ends at the decimal point, so zeros of the whole part survive; the bare point
        // is then removed by its own length.
        const QString point = locale.decimalPoint();
        while (text.endsWith(locale.zeroDigit()) && text.contains(point)) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return (locale.percent() == QStringLiteral("%") ? text + "%" : text + locale.percent()).toStdString();
}

std::string subtitle(const core::CapacityTest& test, const QLocale& locale) {
    // The range is read off the first and last scales without a search, so it relies on their
    // order. A test with no scales falls back to 1× and 100×.
    const std::string first = test.scales.empty() ? "1\u00D7" : std::to_string(test.scales.front().scale) + "\u00D7";
    const std::string last = test.scales.empty() ? "100\u00D7" : std::to_string(test.scales.back().scale) + "\u00D7";
    std::string out = first + " to " + last + " the cash, each order capped at " + capacityCap(test, locale) +
                      " of its bar\u2019s volume";
    if (test.cap == core::CapacityCap::run) out += ", this run\u2019s own cap";
    return out;
}

std::string overVolumeSentence(const core::CapacityTest& test, const QLocale& locale) {
    QStringList items;
    for (const auto& s : test.scales)
        if (s.overVolume > 0)
            items << QString::fromStdString(capacityCount(s.overVolume, locale) + " at " + std::to_string(s.scale) +
                                            "\u00D7");
    // Also the answer for a test with no scales at all.
    if (items.isEmpty()) return "No fill was larger than all its bar traded.";
    // The locale supplies the separators between items such as "3 at 10×".
    return "Fills larger than all their bar traded: " + locale.createSeparatedList(items).toStdString() + ".";
}

std::string capSentence(const core::CapacityTest& test, const QLocale& locale) {
    if (test.cap == core::CapacityCap::test)
        return "This run has no volume cap, so every run here keeps to a test cap: no order fills more than " +
               capacityCap(test, locale) + " of its bar\u2019s volume.";
    return "Every run keeps to this run\u2019s own volume cap: no order fills more than " + capacityCap(test, locale) +
           " of its bar\u2019s volume.";
}

std::string cashText(std::optional<core::Money> amount, const core::Currency& currency, const QLocale& locale) {
    if (!amount) return Format::dash;
    return Format::money(amount, currency, false, locale);
}

std::string compactCash(const core::Money& amount, const core::Currency& currency, const QLocale& locale) {
    IcuText::NumberSpec spec;
    spec.style = IcuText::NumberStyle::currency;
    spec.currency = currency.rawValue();
    spec.compact = true;
    // Money is held in millionths of a unit, so 100,000,000,000 micros are formatted as 100,000.
    return IcuText::number(double(amount.micros) / 1e6, spec, locale);
}

std::vector<Row> rows(const core::CapacityTest& test, const core::Currency& currency, const QLocale& locale) {
    std::vector<Row> out;
    if (test.cap == core::CapacityCap::test) {
        // The uncapped run is labelled with the first scale's cash, or a dash when there are no
        // scales.
        const std::optional<core::Money> first =
            test.scales.empty() ? std::nullopt : std::optional<core::Money>(test.scales.front().initialCash);
        // The empty scale marks this row as the saved run. Cut, median and p90 stay empty because
        // they are taken from scaled runs only.
        out.push_back({std::nullopt, cashText(first, currency, locale) + ", no cap", test.run, std::nullopt,
                       std::nullopt, std::nullopt});
    }
    for (const auto& s : test.scales)
        out.push_back({s.scale, cashText(s.initialCash, currency, locale), s.run, s.cut, s.volume.median,
                       s.volume.p90});
    return out;
}

std::string help(const core::CapacityTest::Scale& s, const core::Currency& currency, const QLocale& locale) {
    std::string out = cashText(s.initialCash, currency, locale) + " (" + std::to_string(s.scale) + "\u00D7): CAGR " +
                      Format::signedPercent(s.run.cagr, 1, locale) + ", Sharpe " + Format::ratio(s.run.sharpe, 2, locale) +
                      ", max drawdown " + Format::signedPercent(s.run.maxDrawdown, 1, locale) + ", " +
                      Format::ratio(s.run.trades, 0, locale) + " trades; the cap cut " +
                      Format::percent(s.cut, 1, locale) + ".";
    // One known value is enough for this sentence; share prints a dash for the other.
    if (s.volume.median || s.volume.p90)
        out += " Median order " + share(s.volume.median, locale) + " of its bar\u2019s volume, 90th percentile " +
               share(s.volume.p90, locale) + ".";
    if (s.overVolume > 0)
        out += " " + capacityCount(s.overVolume, locale) + " fills larger than all their bar traded.";
    return out;
}

std::string copyText(const core::CapacityTest& test, const core::Currency& currency, const QLocale& locale) {
    std::string out = "Starting cash\tCAGR\tSharpe\tMax drawdown\tTrades\tCut by the cap\tOrder size";
    for (const auto& r : rows(test, currency, locale)) {
        // A single dash stands for the pair when both are missing; with one missing, only that
        // half is a dash.
        const std::string order = !r.median && !r.p90
                                      ? std::string(Format::dash)
                                      : share(r.median, locale) + " \u00B7 " + share(r.p90, locale);
        // The cells must keep the order of the header's columns, since only their position ties
        // them together.
        const std::string cells[] = {r.cash,
                                     Format::signedPercent(r.figures.cagr, 1, locale),
                                     Format::ratio(r.figures.sharpe, 2, locale),
                                     Format::signedPercent(r.figures.maxDrawdown, 1, locale),
                                     Format::ratio(r.figures.trades, 0, locale),
                                     Format::percent(r.cut, 1, locale),
                                     order};
        // The line feed goes before each row, which leaves none after the last.
        out += "\n";
        for (size_t i = 0; i < std::size(cells); ++i) out += (i ? "\t" : "") + cells[i];
    }
    return out;
}

Geometry Geometry::of(const core::CapacityTest& test, double width) {
    Geometry g;
    std::vector<double> cagrs;
    // The saved run's CAGR joins the domain as well as the baseline, so that its line fits inside
    // the band.
    if (test.cap == core::CapacityCap::test && test.run.cagr) {
        cagrs.push_back(*test.run.cagr);
        g.baseline = test.run.cagr;
    }
    double top = 0;
    bool anyCut = false;
    for (const auto& s : test.scales) {
        if (s.run.cagr) cagrs.push_back(*s.run.cagr);
        if (s.cut && std::isfinite(*s.cut)) {
            top = anyCut ? std::max(top, *s.cut) : *s.cut;
            anyCut = true;
        }
    }
    // At least 0.01, so barHeight has no zero to divide by and small cuts look small: if the
    // largest is 0.005, its bar is 20 tall, not 40.
    g.topCut = anyCut ? std::max(top, 0.01) : 0.01;
    g.domain = ChartScale::linearDomain(cagrs, 0.25, true);
    const size_t n = test.scales.size();
    g.slot = width / double(n > 1 ? n : 1);
    return g;
}

double Geometry::y(double cagr) const {
    double s = domain.upper - domain.lower;
    if (s <= 1e-12) s = 1e-12;
    // Larger values lie higher: the domain's upper end maps to 12 and its lower end to 98. Cut
    // bars reach up to 126 at most for the cuts measured by of, so the two do not overlap.
    return (1 - (cagr - domain.lower) / s) * 86 + 12;
}

double Geometry::barHeight(std::optional<double> cut) const {
    const double c = cut && std::isfinite(*cut) ? *cut : 0;
    double h = c / topCut * 40;
    // Keeps a tiny cut visible: 0.0001 against a topCut of 0.02 would be 0.2 tall and is raised to
    // 2. A missing, non-finite or zero cut stays at 0.
    if (cut && c > 0) h = std::max(h, 2.0);
    return h;
}

}  // namespace qm::kit::CapacityResult
