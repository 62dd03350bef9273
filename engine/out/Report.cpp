/*
 * Turns a finished run and its breakdown into one HTML string, then writes that string to disk.
 * writeReport calls reportHtml, which works out the title and subtitle, appends what
 * runReportSections returns and wraps the whole in htmlPage. Small formatters first make plain
 * text of each figure; the table builders then escape their cells, while markup put together by
 * hand calls htmlEscape itself. Charts take vectors lined up with the list of days, in which NaN
 * means no value. The functions share no changing state, so the order of the page is simply the
 * order in which strings are appended.
 */
#include "engine/out/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>

#include "core/io/Files.h"
#include "core/run/FillReasonWords.h"
#include "engine/data/TextScan.h"
#include "engine/serve/ServeError.h"
#include "engine/study/Breakdown.h"
#include "engine/study/DailyReturns.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::out {

namespace fs = std::filesystem;
using core::RunBreakdown;

namespace {

// Fixed-point text with a plain "-", as SVG coordinates need. A negative that rounds to zero loses
// its sign: -0.04 with one digit prints as "-0.0" and comes back as "0.0", while -0.06 stays
// "-0.1".
std::string rpFixed(double v, int digits) {
    char buf[64];
    // snprintf is given the buffer's size, so a huge value is cut to 63 characters rather than
    // written past the end.
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    std::string s = buf;
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.0"
    return s;
}

// A percent as the application writes it: `digits` fraction digits, none from 1,000% on, and with
// `sign` a plus on a gain (a figure that reads as zero has no sign).
std::string rpPercent(std::optional<double> v, int digits = 1, bool sign = false) {
    // A missing value, NaN and infinity all become a dash, so callers can pass NAN for a ratio
    // that has no meaning, such as one with a zero count below the line.
    if (!v || !std::isfinite(*v)) return "—";
    return htmlMinus(data::percentText(*v, digits, sign));
}

std::string rpSignedPercent(std::optional<double> v, int digits = 1) { return rpPercent(v, digits, true); }

// An amount of money as the application writes it ("$387,566", "−$12.50"), in whole units or with
// cents.
std::string rpMoney(double amount, const core::Currency& currency, bool cents) {
    return htmlMinus(data::moneyText(amount, currency.rawValue(), cents));
}

// An amount with a plus on a gain, in whole units or with cents, as the trade tables write it.
std::string rpSignedAmount(double amount, const core::Currency& currency, bool cents) {
    return htmlMinus(data::moneyText(amount, currency.rawValue(), cents, true));
}

// A count as every window writes it: "6,044".
template <class Count>
std::string rpCount(Count n) {
    // One signed 64-bit type for the grouping, so that container sizes and int64_t counters can
    // both be passed without a cast at the call.
    return data::grouped(static_cast<int64_t>(n));
}

// An exit reason's code ("STOP") in the words the trade tables use ("Stop loss").
std::string rpReason(std::string_view code) {
    // A linear search of the enum's own code table. A code that isn't in it is shown as it stands,
    // so an unfamiliar reason still gets a readable row.
    for (const auto& [reason, text] : core::EnumText<core::FillReason>::values)
        if (text == code) return std::string(core::fillReasonWords(reason));
    return std::string(code);
}

std::string rpDay(const core::Day& day) { return htmlDay(day); }
std::string rpMoment(const core::Moment& moment) { return htmlMoment(moment); }

// A plain ratio such as Sharpe, with a dash for a missing or non-finite value. The hyphen is
// replaced last, because rpFixed looks for a plain "-" when it drops the sign of a zero.
std::string rpNumber(std::optional<double> v, int digits = 2) {
    if (!v || !std::isfinite(*v)) return "—";
    return htmlMinus(rpFixed(*v, digits));
}

// One label and figure of a facts table. Both are plain text: rpFacts escapes them, so text
// escaped beforehand would show its entities on the page.
struct RpRow {
    std::string label;
    std::string value;
};

std::string rpFacts(const std::string& title, const std::vector<RpRow>& rows) {
    std::string h = "<section><h2>" + htmlEscape(title) + "</h2><table class=\"facts\">";
    for (const auto& r : rows)
        h += "<tr><th>" + htmlEscape(r.label) + "</th><td>" + htmlEscape(r.value) + "</td></tr>";
    return h + "</table></section>\n";
}

// The columns of a table whose cells are words, names or dates, set to the leading edge as the
// application's tables set them; the others hold figures, set to the right. The first column is
// always of words.
struct RpText {
    // Counted from zero, as the cells of a row are; rpTable adds one to reach the style's class
    // names.
    std::vector<size_t> columns;
};

// The most columns the style sets apart (l1 … l9).
constexpr size_t rpStyledColumns = 9;

// A table with a header row; every cell is escaped here. It scrolls sideways on its own rather than
// widen the page on a narrow screen.
std::string rpTable(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows,
                    const RpText& text = {}) {
    std::string classes = "grid";
    // Column 1 gives class "l2" and column 8 gives "l9", because nth-child in the style counts
    // from one. Column 0 needs no class, and an index from 9 on is passed over, which leaves that
    // column set to the right.
    for (size_t c : text.columns)
        if (c > 0 && c < rpStyledColumns) classes += " l" + std::to_string(c + 1);
    std::string h = "<div class=\"wide\"><table class=\"" + classes + "\"><thead><tr>";
    for (const auto& c : head) h += "<th>" + htmlEscape(c) + "</th>";
    h += "</tr></thead><tbody>";
    for (const auto& r : rows) {
        h += "<tr>";
        for (const auto& c : r) h += "<td>" + htmlEscape(c) + "</td>";
        h += "</tr>";
    }
    return h + "</tbody></table></div>";
}

// One line of a chart. values[i] belongs to the chart's day i, and a day without a value must hold
// NaN rather than be left out, or the later points would move to earlier days. The colour goes
// into the markup unescaped, so it has to be a literal CSS colour.
struct RpSeries {
    std::vector<double> values;
    std::string colour;
};

// The rules of a chart's value axis: `count` values from `first`, `step` apart, covering [lo, hi];
// labels with `digits` fraction digits (of the percent for a percent axis).
struct RpTicks {
    double first = 0, step = 1;
    int count = 2, digits = 0;
};

// Needs finite ends with hi above lo, as the logarithm has no use for a zero or negative range;
// rpChart widens a flat one first. For 0.93 to 1.38 the raw step is 0.1125 and the power 0.1; 1 ×
// 0.1 is too small and 2 × 0.1 fits, so the step is 0.2. The axis then runs from 0.8 to 1.4 with
// four rules and one fraction digit.
RpTicks rpTicks(double lo, double hi, bool percent) {
    RpTicks t;
    const double raw = (hi - lo) / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Used when even 5 times the power is too small: a raw step of 0.07 has power 0.01, and the
    // step becomes 0.1.
    double step = 10 * power;
    // The multiples must stay in rising order, since the first that is large enough wins. The
    // factor 0.999 lets a raw step a hair above a round one, such as 0.2001, still take 0.2
    // instead of jumping to 0.25.
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= raw * 0.999) {
            step = m * power;
            break;
        }
    t.step = step;
    // The 1e-9 keeps an end that already lies on a rule from being pushed out by a whole step. In
    // doubles 0.6 / 0.2 comes to just under 3, which would floor to 2 and start the axis at 0.4.
    t.first = std::floor(lo / step + 1e-9) * step;
    const double last = std::ceil(hi / step - 1e-9) * step;
    // Rounded because the division is seldom exact, plus one because both ends have a rule.
    t.count = static_cast<int>(std::llround((last - t.first) / step)) + 1;
    // The fraction digits that tell two neighbouring labels apart, of the percent on a percent axis.
    const double shown = percent ? step * 100 : step;
    t.digits = 0;
    // Adds digits until the step is a whole number at that scale, with 1e-6 allowed for binary
    // rounding. A step of 0.025 needs three digits on a plain axis but one on a percent axis,
    // where it reads 2.5. It stops at four.
    while (t.digits < 4 && std::fabs(shown * std::pow(10.0, t.digits) - std::round(shown * std::pow(10.0, t.digits))) > 1e-6)
        ++t.digits;
    return t;
}

// A line chart of series over the same days, drawn as inline SVG.
std::string rpChart(const std::string& label, const std::vector<core::Day>& days, const std::vector<RpSeries>& series,
                    bool percentAxis) {
    // Plot edges in the units of the viewBox below, which repeats the 220 as text, so the two must
    // change together. The space left of `left` holds the value labels and the space under
    // `bottom` the two dates.
    const double h = 220, left = 64, right = 790, top = 12, bottom = 190;
    // With no finite value in any series lo stays infinite, which the check below takes as having
    // nothing to draw.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& s : series)
        for (double v : s.values)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 800 220\" role=\"img\" aria-label=\"" + htmlEscape(label) +
                      "\" xmlns=\"http://www.w3.org/2000/svg\">";
    // Two days are the least that can be drawn, because the x scale divides by the number of days
    // less one.
    if (days.size() < 2 || !std::isfinite(lo)) return svg + "<text x=\"400\" y=\"110\" text-anchor=\"middle\">No data</text></svg>";
    // A flat series would give a range of zero, which neither rpTicks nor the y scale can divide
    // by. A constant 1 becomes 0.5 to 1.5; a constant 0 becomes -0.0005 to 0.0005 through the 1e-3
    // floor.
    if (hi - lo < 1e-12) {
        hi += 0.5 * std::max(std::fabs(hi), 1e-3);
        lo -= 0.5 * std::max(std::fabs(lo), 1e-3);
    }
    // Rules at round values: a step of 1, 2, 2.5 or 5 times a power of ten, about four to the axis,
    // the range widened to whole steps; labels with the digits the step needs.
    const RpTicks ticks = rpTicks(lo, hi, percentAxis);
    // From here lo and hi are the outermost rules, not the data's ends. The y scale captures them
    // by reference, so lines and rules are placed on the same widened range.
    lo = ticks.first;
    hi = ticks.first + ticks.step * static_cast<double>(ticks.count - 1);
    // Days are spaced evenly by their index, not by the calendar, so a weekend takes no more room
    // than a night.
    auto x = [&](size_t i) { return left + (right - left) * static_cast<double>(i) / static_cast<double>(days.size() - 1); };
    // SVG's y grows downwards, hence the subtraction from the bottom. On an axis from 0.8 to 1.4
    // the value 1.1 lies halfway, at 190 - 178 × 0.5 = 101.
    auto y = [&](double v) { return bottom - (bottom - top) * (v - lo) / (hi - lo); };
    for (int k = 0; k < ticks.count; ++k) {
        const double v = ticks.first + ticks.step * k;
        const std::string yy = rpFixed(y(v), 1);
        svg += "<line class=\"grid\" x1=\"" + rpFixed(left, 1) + "\" x2=\"" + rpFixed(right, 1) + "\" y1=\"" + yy +
               "\" y2=\"" + yy + "\"/>";
        // A rule meant to be zero can miss it by a rounding error, as -0.6 + 0.2 × 3 does in
        // doubles. Anything nearer to zero than half a step is therefore labelled as exactly 0.
        // The 4 added to y lowers the text's baseline so that the label sits level with its rule.
        svg += "<text x=\"" + rpFixed(left - 6, 1) + "\" y=\"" + rpFixed(y(v) + 4, 1) + "\" text-anchor=\"end\">" +
               (percentAxis ? rpPercent(std::fabs(v) < ticks.step / 2 ? 0.0 : v, ticks.digits)
                            : rpNumber(std::fabs(v) < ticks.step / 2 ? 0.0 : v, ticks.digits)) +
               "</text>";
    }
    svg += "<text x=\"" + rpFixed(left, 1) + "\" y=\"" + rpFixed(h - 8, 1) + "\">" + rpDay(days.front()) + "</text>";
    svg += "<text x=\"" + rpFixed(right, 1) + "\" y=\"" + rpFixed(h - 8, 1) + "\" text-anchor=\"end\">" +
           rpDay(days.back()) + "</text>";
    // Drawn after the rules so that the lines lie over them; a later series is painted over an
    // earlier one.
    for (const auto& s : series) {
        std::string pts;
        for (size_t i = 0; i < s.values.size() && i < days.size(); ++i) {
            // A missing value adds no point but keeps its place in the index, so the line runs
            // straight from the day before the gap to the day after it.
            if (!std::isfinite(s.values[i])) continue;
            if (!pts.empty()) pts += ' ';
            pts += rpFixed(x(i), 1) + "," + rpFixed(y(s.values[i]), 1);
        }
        svg += "<polyline fill=\"none\" stroke=\"" + s.colour + "\" stroke-width=\"1.5\" points=\"" + pts + "\"/>";
    }
    return svg + "</svg>";
}

// Goes into the page's style element as it stands. The rules for l2 to l9 are more specific than
// the right alignment of table.grid and so override it. They have to reach as far as
// rpStyledColumns: raising that constant without adding rules here would give classes with no
// effect.
const char* kRpStyle = R"(
body{font:14px/1.45 -apple-system,"Helvetica Neue",Arial,sans-serif;color:#1d1d1f;background:#fff;margin:0 auto;max-width:960px;padding:24px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px;border-bottom:1px solid #ddd;padding-bottom:4px}
.sub{color:#6e6e73;margin:0 0 16px}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
table.facts th{text-align:left;font-weight:normal;color:#6e6e73;padding:2px 16px 2px 0}
table.grid{width:100%;font-size:13px}table.grid th,table.grid td{padding:3px 8px;border-bottom:1px solid #eee;text-align:right}
table.grid th:first-child,table.grid td:first-child{text-align:left}
table.grid th{font-weight:normal;color:#6e6e73}
.wide{overflow-x:auto}
svg.chart{width:100%;height:auto}svg.chart text{font-size:11px;fill:#6e6e73}svg.chart line.grid{stroke:#e5e5ea;stroke-width:1}
table.l2 th:nth-child(2),table.l2 td:nth-child(2),table.l3 th:nth-child(3),table.l3 td:nth-child(3),table.l4 th:nth-child(4),table.l4 td:nth-child(4),table.l5 th:nth-child(5),table.l5 td:nth-child(5),table.l6 th:nth-child(6),table.l6 td:nth-child(6),table.l7 th:nth-child(7),table.l7 td:nth-child(7),table.l8 th:nth-child(8),table.l8 td:nth-child(8),table.l9 th:nth-child(9),table.l9 td:nth-child(9){text-align:left}
pre{background:#f5f5f7;padding:12px;overflow:auto;font-size:12px}
.note{color:#6e6e73;font-size:12px}
.fine{color:#8e8e93;font-size:10px;margin-top:-8px;overflow-wrap:anywhere}
@media print{body{max-width:none}}
)";

}  // namespace

// Each input character is looked at once, so an ampersand produced here is not escaped again. Text
// that was escaped before is, however: "&lt;" becomes "&amp;lt;" and shows as an entity. Escape
// once, at the point where text enters markup. Both quote marks are covered, so the result fits an
// attribute in either kind; UTF-8 bytes pass through unchanged.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Replaces every hyphen without looking at its place, so names and ISO dates must not go through
// it. The extra room is there because the minus sign takes three bytes in UTF-8 instead of one.
std::string htmlMinus(std::string_view figure) {
    std::string out;
    out.reserve(figure.size() + 4);
    for (char c : figure) {
        if (c == '-') out += "\u2212";
        else out += c;
    }
    return out;
}

std::string htmlDay(const core::Day& day) {
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1 to 12 would index past the table of names, so such a day is given in its
    // ISO form instead.
    if (day.month < 1 || day.month > 12) return day.iso();
    return std::string(months[day.month - 1]) + " " + std::to_string(day.day) + ", " + std::to_string(day.year);
}

std::string htmlMoment(const core::Moment& moment) {
    const auto time = moment.time();
    return htmlDay(moment.day) + (time ? ", " + *time : std::string());
}

// The charset has to be declared because the text holds UTF-8 characters such as the minus sign
// and the en dash.
std::string htmlPage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + htmlEscape(title) + "</title><style>" + kRpStyle + "</style></head><body>\n" + body +
           "</body></html>\n";
}

// Names no text columns, so all but the first are set to the right.
std::string htmlTable(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) {
    return rpTable(head, rows);
}

// The title is the strategy's name if it has one, else the script's name, else the folder's name.
// The subtitle joins up to three parts: when the run was made, its span of days and its currency.
std::string reportHtml(const core::RunFolder& run, const RunBreakdown& b, const std::optional<std::string>& dataName,
                       const std::optional<std::string>& script) {
    // The run by the names a person knows it by: its strategy's name, the script it ran and when
    // it was made, as the windows list runs; the folder's name only when it holds neither.
    auto made = study::runMadeOf(run);
    // The present script name replaces the recorded one before the title is chosen, so title and
    // subtitle agree. It has no effect when runMadeOf finds nothing for the run.
    if (made && script && !script->empty()) made->script = *script;
    std::string title = made ? made->script : run.name();
    // A name that is absent, empty or not a JSON string leaves the title chosen above in place.
    if (run.config.strategy)
        if (auto n = (*run.config.strategy)["name"]; n && n->json().is_string() && !n->json().get<std::string>().empty())
            title = n->json().get<std::string>();
    std::string h = "<h1>" + htmlEscape(title) + "</h1>";
    std::vector<std::string> sub;
    // When the title already is the script's name, the line says only "Made …"; otherwise the
    // script is named here, since the title shows something else.
    if (made) sub.push_back((made->script == title ? "Made " : made->script + ", made ") + rpMoment(made->made));
    // The run's span as every window writes a range of days: the two days joined by an en dash.
    if (!run.daily.empty()) sub.push_back(rpDay(run.daily.front().day) + " \u2013 " + rpDay(run.daily.back().day));
    sub.push_back(run.currency().rawValue());
    std::string line;
    // The parts are joined as plain text and escaped once as a whole below.
    for (const auto& part : sub) line += (line.empty() ? "" : " \u00b7 ") + part;
    h += "<p class=\"sub\">" + htmlEscape(line) + "</p>\n";
    return htmlPage(title, h + runReportSections(run, b, dataName));
}

// Returns a fragment without a heading or page frame, so that it can be set under any title. A
// section whose data is absent or empty is mostly left out altogether, rather than shown as an
// empty table.
std::string runReportSections(const core::RunFolder& run, const RunBreakdown& b, const std::optional<std::string>& dataName) {
    const auto cur = run.currency();
    const auto r = study::DailyReturns::of(run);
    std::string h;

    // Headline figures, from the daily rows.
    std::vector<RpRow> facts;
    // A day without a return is dropped, not counted as zero, which would pull the mean and the
    // spread that Sharpe rests on towards zero.
    std::vector<double> rets;
    for (const auto& v : r.returns)
        if (v) rets.push_back(*v);
    if (!run.daily.empty()) {
        // Total return and CAGR compare the first and last equity directly, while drawdown and
        // Sharpe come from DailyReturns. An equity of $100,000 that ends at $121,000 is a total
        // return of 21.0%; over 731 calendar days the CAGR is 1.21 to the power 365.25 / 731, less
        // one, about 10.0%.
        const double start = run.daily.front().equity.asDollars(), end = run.daily.back().equity.asDollars();
        facts.push_back({"Start equity", rpMoney(start, cur, false)});
        facts.push_back({"End equity", rpMoney(end, cur, false)});
        if (start > 0) facts.push_back({"Total return", rpSignedPercent(end / start - 1.0)});
        const int64_t calendar = run.daily.back().day.daysSinceEpoch() - run.daily.front().day.daysSinceEpoch();
        // A run of a single day spans zero calendar days and would divide by zero, and a
        // fractional power of a negative ratio is NaN; in these cases the row is left out.
        if (start > 0 && end > 0 && calendar > 0)
            facts.push_back({"CAGR", rpSignedPercent(std::pow(end / start, 365.25 / static_cast<double>(calendar)) - 1.0)});
        facts.push_back({"Max drawdown", rpPercent(study::maxDrawdownOf(r.index))});
        facts.push_back({"Sharpe", rpNumber(study::sharpeOf(rets, r.perYear))});
    }
    // Open trades count neither as wins nor in the rate. A closed trade that made exactly nothing
    // counts as closed but not as won: results of 10, 0 and -5 give 33.3%.
    int64_t closed = 0, open = 0, wins = 0;
    for (const auto& t : run.trades) {
        if (t.isOpen()) ++open;
        else {
            ++closed;
            if (t.pnl.micros > 0) ++wins;
        }
    }
    facts.push_back({"Trades", rpCount(closed) + " closed" + (open ? ", " + rpCount(open) + " open" : "")});
    // Every win rate on the page with one fraction digit, so that a group holding every trade reads
    // as the run's own rate.
    if (closed > 0) facts.push_back({"Win rate", rpPercent(static_cast<double>(wins) / static_cast<double>(closed))});
    h += rpFacts("Summary", facts);

    // Charts.
    {
        std::vector<RpSeries> series{{r.index, "#0a64d8"}};
        if (run.benchmark) {
            // Looked up by day because the benchmark's days need not match the run's. If a day
            // comes twice, the later value stands.
            std::map<core::Day, double> byDay;
            for (const auto& p : *run.benchmark) byDay[p.day] = p.equity.asDollars();
            std::vector<double> bench;
            // The first positive benchmark value on one of the run's days, so that the grey line
            // starts at 1 like a growth figure: 400 then 410 become 1 and 1.025. Benchmark values
            // from days outside the run are not used.
            double base = NAN;
            for (const auto& d : r.days) {
                auto it = byDay.find(d);
                if (it == byDay.end() || !(it->second > 0)) {
                    // A placeholder keeps bench the same length as r.days, which rpChart relies on
                    // to place the later points.
                    bench.push_back(NAN);
                    continue;
                }
                if (std::isnan(base)) base = it->second;
                bench.push_back(it->second / base);
            }
            series.push_back({bench, "#8e8e93"});
        }
        h += "<section><h2>Growth of one unit</h2>" + rpChart("Growth of one unit", r.days, series, false);
        if (run.benchmark) h += "<p class=\"note\">Blue: the run. Grey: the benchmark.</p>";
        h += "</section>\n";
        std::vector<double> dd;
        // The highest index so far. An index of 1.0, 1.2, 0.9 gives falls of 0, 0 and -25%. The
        // peak is raised before the division, so a value is never above zero.
        double peak = 0;
        for (double v : r.index) {
            peak = std::max(peak, v);
            dd.push_back(peak > 0 ? v / peak - 1.0 : 0.0);
        }
        h += "<section><h2>Drawdown</h2>" + rpChart("Drawdown", r.days, {{dd, "#d70015"}}, true) +
             "<p class=\"note\">Falls from the running peak, on returns that leave out deposits and withdrawals.</p>"
             "</section>\n";
    }

    // Returns by calendar year.
    if (r.days.size() >= 2) {
        std::vector<std::vector<std::string>> rows;
        // Each year is measured from the last index of the year before, the first from the run's
        // first day. With 1.0 at the start, 1.1 at the end of one year and 1.21 at the end of the
        // next, both years read +10.0%. First and last years may be partial and are not scaled up.
        double base = r.index.front();
        for (size_t i = 0; i < r.days.size(); ++i) {
            // The test for the last day must come first: it keeps days[i + 1] from being read past
            // the end.
            const bool yearEnds = i + 1 == r.days.size() || r.days[i + 1].year != r.days[i].year;
            if (!yearEnds) continue;
            rows.push_back({std::to_string(r.days[i].year), rpSignedPercent(base > 0 ? r.index[i] / base - 1.0 : NAN)});
            base = r.index[i];
        }
        h += "<section><h2>Returns by year</h2>" + rpTable({"Year", "Return"}, rows) + "</section>\n";
    }

    // Costs.
    h += rpFacts("Costs and income",
                 {{"Commissions", rpMoney(b.costs.commissions, cur, true)},
                  {"Borrow fees", rpMoney(b.costs.borrowFees, cur, true)},
                  {"Dividends on shorts", rpMoney(b.costs.shortDividends, cur, true)},
                  {"Margin interest", rpMoney(b.costs.marginInterest, cur, true)},
                  {"Dividends", rpMoney(b.costs.dividendsReceived, cur, true)},
                  {"Interest on cash", rpMoney(b.costs.cashInterest, cur, true)},
                  {"Rebate on short proceeds", rpMoney(b.costs.shortRebate, cur, true)},
                  {"Slippage", rpFixed(b.costs.slippageBps, 1) + " bps, inside the fill prices"}});

    if (b.benchmark)
        h += rpFacts("Against the benchmark",
                     {{"Days compared", rpCount(b.benchmark->days)},
                      {"Alpha", rpSignedPercent(b.benchmark->alpha)},
                      {"Tracking error", rpPercent(b.benchmark->trackingError)},
                      {"Information ratio", rpNumber(b.benchmark->informationRatio)},
                      {"Up capture", rpNumber(b.benchmark->upCapture)},
                      {"Down capture", rpNumber(b.benchmark->downCapture)}});

    if (b.drawdowns && !b.drawdowns->empty()) {
        std::vector<std::vector<std::string>> rows;
        // A fall not yet recovered has no recovery day or length to recovery, so those cells hold
        // words or a dash instead of a figure.
        for (const auto& f : *b.drawdowns)
            rows.push_back({rpDay(f.peak), rpDay(f.bottom), f.recovered ? rpDay(*f.recovered) : "Not yet",
                            rpPercent(f.depth), rpCount(f.toBottomDays),
                            f.toRecoverDays ? rpCount(*f.toRecoverDays) : "—", rpCount(f.lengthDays)});
        h += "<section><h2>Worst falls</h2>" +
             rpTable({"Peak", "Bottom", "Recovered", "Depth", "To bottom", "To recover", "Length"}, rows, {{0, 1, 2}}) +
             "<p class=\"note\">Days are calendar days.</p></section>\n";
    }

    // rpMoney is handed over as the formatter, so the amounts inside the sentence look like those
    // in the tables.
    if (b.concentration) h += "<section><h2>Best trades</h2><p>" + htmlEscape(study::concentrationLine(*b.concentration, cur, rpMoney)) + "</p></section>\n";

    if (!b.trades.byExit.empty()) {
        // The reason arrives here as a code and goes through rpReason. A group with a count of
        // zero passes NAN, which prints as a dash.
        std::vector<std::vector<std::string>> rows;
        for (const auto& g : b.trades.byExit)
            rows.push_back({rpReason(g.reason), rpCount(g.count),
                            rpPercent(g.count ? static_cast<double>(g.wins) / static_cast<double>(g.count) : NAN),
                            rpSignedPercent(g.avgReturn)});
        h += "<section><h2>How trades ended</h2>" + rpTable({"Exit", "Trades", "Won", "Average return"}, rows) +
             "</section>\n";
    }

    if (b.bySecurity && !b.bySecurity->empty()) {
        std::vector<std::vector<std::string>> rows;
        // Takes the first 50 in the order given. The note under the table speaks of the highest
        // P&L, so it depends on bySecurity arriving sorted that way.
        const size_t n = std::min<size_t>(b.bySecurity->size(), 50);
        for (size_t i = 0; i < n; ++i) {
            const auto& s = (*b.bySecurity)[i];
            rows.push_back({s.ticker, s.name.value_or(""), rpCount(s.closed), rpCount(s.open),
                            rpPercent(s.winRate), rpSignedAmount(s.pnl, cur, false)});
        }
        h += "<section><h2>By security</h2>" + rpTable({"Ticker", "Name", "Closed", "Open", "Won", "P&L"}, rows, {{0, 1}});
        if (b.bySecurity->size() > n)
            h += "<p class=\"note\">The " + rpCount(n) + " securities with the highest P&L of " +
                 rpCount(b.bySecurity->size()) + ".</p>";
        h += "</section>\n";
    }

    if (!run.trades.empty()) {
        // An open trade whose security's bars ended is marked at its last bar: that day beside it.
        std::map<int64_t, core::Day> lastBars;
        // Needs both a security and a date on the warning. If one security has several, the last
        // in the list stands.
        for (const auto& w : run.warnings)
            if (w.code == core::RunWarning::dataEndsWhileHeld && w.security && w.date) lastBars[w.security->rawValue] = *w.date;
        // A recorded exit comes first, so the last bar is looked up only for a trade still open.
        auto exitCell = [&](const core::TradeRow& t) {
            if (t.exit) return rpMoment(*t.exit);
            auto last = lastBars.find(t.security.rawValue);
            return last == lastBars.end() ? std::string("Open") : "Open \u00b7 last bar " + rpDay(last->second);
        };
        std::vector<std::vector<std::string>> rows;
        // Limits the table, and with it the page, to 500 trades in the order the run holds them;
        // the note below appears only when some were left out.
        const size_t n = std::min<size_t>(run.trades.size(), 500);
        for (size_t i = 0; i < n; ++i) {
            const auto& t = run.trades[i];
            // The ticker is asked for with the trade's entry day, and a security without one is
            // shown by its description. The reason is an enum value here, so it needs no search by
            // code as in the table of exits.
            rows.push_back({run.ticker(t.security, t.entryDay()).value_or(t.security.description()),
                            t.direction == core::Direction::long_ ? "Long" : "Short", rpMoment(t.entry),
                            exitCell(t), t.qty.formatted(), rpSignedAmount(t.pnl.asDollars(), cur, true),
                            t.exitReason ? std::string(core::fillReasonWords(*t.exitReason)) : ""});
        }
        h += "<section><h2>Trades</h2>" + rpTable({"Ticker", "Side", "Entry", "Exit", "Quantity", "P&L", "Exit reason"}, rows, {{0, 1, 2, 3, 6}});
        if (run.trades.size() > n)
            h += "<p class=\"note\">The first " + rpCount(n) + " of " + rpCount(run.trades.size()) +
                 " trades.</p>";
        h += "</section>\n";
    }

    if (!run.warnings.empty() || !run.assumptions.notes.empty()) {
        h += "<section><h2>Warnings and notes</h2><ul>";
        // Warnings come first, then the notes on assumptions; either list alone is enough for the
        // section to appear.
        for (const auto& w : run.warnings)
            h += "<li>" + htmlEscape((w.date ? rpDay(*w.date) + ": " : std::string()) + w.message) + "</li>";
        for (const auto& n : run.assumptions.notes) h += "<li>" + htmlEscape(n) + "</li>";
        h += "</ul></section>\n";
    }

    // The pre element keeps the script's line breaks and indentation, and escaping keeps its "<"
    // and "&" from being read as markup.
    if (run.script) h += "<section><h2>Script</h2><pre>" + htmlEscape(*run.script) + "</pre></section>\n";

    // The data by the library entry's name a person knows it by, the fingerprint that pins it down
    // in a smaller line under it (and on the name's hover); the fingerprint alone when no name came.
    const std::string& print = run.manifest.dataFingerprint;
    // An empty name is treated like none. The fingerprint also goes into a title attribute, which
    // is why the escaping of quote marks matters here.
    if (dataName && !dataName->empty()) {
        h += "<p class=\"note\">Engine " + htmlEscape(run.manifest.engineVersion) + " · data <span title=\"Data fingerprint " +
             htmlEscape(print) + "\">" + htmlEscape(*dataName) + "</span></p>\n";
        if (!print.empty()) h += "<p class=\"fine\">Data fingerprint " + htmlEscape(print) + "</p>\n";
    } else {
        h += "<p class=\"note\">Engine " + htmlEscape(run.manifest.engineVersion) + " · data " + htmlEscape(print) + "</p>\n";
    }
    return h;
}

// The page is built in full before the disk is touched, so a failure while building it leaves no
// new folder or file behind.
core::ReportWritten writeReport(const core::RunFolder& run, const RunBreakdown& breakdown, const fs::path& out,
                                const std::optional<std::string>& dataName, const std::optional<std::string>& script) {
    const std::string page = reportHtml(run, breakdown, dataName, script);
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the write below has
    // nowhere to put the file, and the failure is reported there.
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    // Gives a clear message for a path that names a folder. When the path doesn't exist or can't
    // be examined, this overload returns false instead of throwing, and the write goes ahead.
    if (fs::is_directory(out, ec))
        throw ServeError(core::EngineErrorCode::badRequest, "There is a folder at " + out.string() + ", not a file.");
    try {
        core::writeFileAtomically(out, page);
    } catch (const std::system_error& e) {
        // Turns a system error into the error type used by the serve methods, keeping the system's
        // own words in the message. Exceptions of other kinds pass through unchanged.
        throw ServeError(core::EngineErrorCode::engineError, "The report can’t be written: " + std::string(e.what()));
    }
    // The size is in bytes of UTF-8, not in characters.
    return {out.string(), static_cast<int64_t>(page.size())};
}

}  // namespace qm::engine::out
