/*
 * Turns a LineFigure, a variant of result kinds, into the words a line cell shows. The three
 * public functions shortText, text and help each visit the variant with one lambda per kind, so a
 * new kind needs a case in all three. They share the small number formatters in the first unnamed
 * namespace, which take the locale as an argument and hold no state. Shares and returns arrive as
 * fractions and become percentages only here. A missing or non-finite number becomes a dash or a
 * phrase such as "no entries".
 */
#include "kit/Editor/LineFigureText.h"

#include "kit/Design/DateText.h"

#include <QDate>
#include <QStringList>
#include <cmath>

namespace qm::kit {

namespace {

QString countText(int64_t n, const QLocale& l) { return l.toString(static_cast<qlonglong>(n)); }
QString oneDecimal(double v, const QLocale& l) { return l.toString(v, 'f', 1); }
QString roundedMean(double v, const QLocale& l) { return countText(static_cast<int64_t>(std::round(v)), l); }

// Formats a fraction as a percentage: 0.0123 with two digits and signedText gives "+1.23%" in US
// English. A missing, infinite or NaN fraction gives a dash without a percent sign.
QString percentText(std::optional<double> fraction, int digits, bool signedText, const QLocale& l) {
    if (!fraction || !std::isfinite(*fraction)) return QStringLiteral("\u2014");
    const double pct = *fraction * 100;
    // From 1000% up the fraction digits are dropped whatever the caller asked for, so 12.5 gives
    // "1,250%" in US English. The test is on the fraction, hence 10 and not 1000.
    QString body = l.toString(pct, 'f', std::fabs(*fraction) >= 10 ? 0 : digits);
    // The plus sign goes on whatever the locale did not write as negative, zero included. Both the
    // locale's own minus and the ASCII hyphen are tested, because locales differ in the sign they
    // print.
    if (signedText && !body.startsWith(l.negativeSign()) && !body.startsWith(u'-')) body.prepend(l.positiveSign());
    return body + l.percent();
}

}  // namespace

QString abbreviatedDate(const core::Day& day, const QLocale& l) {
    return QString::fromStdString(DateText::day(day, l));
}

namespace {

// Joins words for a sentence: "stop or target" for two, "stop, target, or roll" for three. Lists
// of up to two words, the empty one included, leave at the first line, so back() is only reached
// with at least three.
QString orList(const QStringList& words) {
    if (words.size() <= 2) return words.join(QStringLiteral(" or "));
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", or ") + words.back();
}

// Merges several lambdas into one visitor. The using line brings their call operators into a
// single overload set; without it the call would be ambiguous between the bases. No catch-all is
// passed in below, so a variant alternative that no lambda accepts stops the build.
template <class... Fs>
struct Cases : Fs... {
    using Fs::operator()...;
};
// Lets Cases{...} deduce its bases from the lambdas, whose types cannot be written out.
template <class... Fs>
Cases(Fs...) -> Cases<Fs...>;

}  // namespace

QString valueText(std::optional<double> value, const QLocale& l) {
    if (!value) return QStringLiteral("\u2013");
    const double m = std::fabs(*value);
    // The digits follow the magnitude before rounding, so a value just under a limit keeps the
    // digits of its own band: 9.996 shows as 10.00 and 999.96 as 1,000.0 in US English.
    const int digits = m >= 1000 ? 0 : m >= 10 ? 1 : m >= 1 ? 2 : 3;
    // Fixed notation has no exponent, so a hyphen found here can only be the sign. A locale that
    // already prints another minus character is left as it is.
    return l.toString(*value, 'f', digits).replace(u'-', u'\u2212');
}

// The phrases are lower case and fit after "Trades closed by", where help puts them.
QString reasonName(core::FillReason reason) {
    using core::FillReason;
    switch (reason) {
    case FillReason::exitSignal: return QStringLiteral("exit rule");
    case FillReason::stop: return QStringLiteral("stop");
    case FillReason::target: return QStringLiteral("target");
    case FillReason::trailingStop: return QStringLiteral("trailing stop");
    case FillReason::timeExit: return QStringLiteral("max bars");
    case FillReason::liquidation: return QStringLiteral("margin call");
    case FillReason::delisting: return QStringLiteral("delisting");
    case FillReason::corporateAction: return QStringLiteral("corporate action");
    case FillReason::rebalance: return QStringLiteral("rebalance");
    case FillReason::trim: return QStringLiteral("sold to rebalance");
    case FillReason::manual: return QStringLiteral("your own trade");
    case FillReason::roll: return QStringLiteral("roll");
    case FillReason::sessionClose: return QStringLiteral("flat at close");
    // Reasons without a case show the engine's own name in lower case. Because of this default, a
    // new reason compiles without a warning and appears under that name until it gets a phrase
    // here. The string is built from pointer and length, so the name needs no terminating null.
    default: return QString::fromUtf8(core::enumText(reason).data(), static_cast<qsizetype>(core::enumText(reason).size())).toLower();
    }
}

namespace LineFigureText {

using namespace LineFigures;

QString shortText(const LineFigure& figure, const QLocale& l) {
    // std::visit requires the same return type from each lambda, so the fixed texts are wrapped as
    // QString; a bare literal would not compile beside the others. Scale-outs, rebalances and late
    // tickers give an empty string, meaning they have no compact figure.
    return std::visit(
        Cases{
            [&](const Members& f) { return roundedMean(f.members.mean, l) + " of " + countText(f.securities, l); },
            [&](const Share& f) {
                if (!std::isfinite(f.share)) return QStringLiteral("\u2014");
                return l.toString(f.share * 100, 'f', 0) + l.percent();
            },
            [&](const Values& f) { return "median " + valueText(f.values.p50, l); },
            [&](const Signals& f) { return countText(f.count, l); },
            [&](const Crowded& f) { return countText(f.days, l) + " crowded"; },
            [&](const Positions& f) { return oneDecimal(f.positions.mean, l) + " open"; },
            [&](const FillGap& f) {
                // Tested before percentText, which would turn the missing median into a bare dash.
                if (!f.gap.median) return QStringLiteral("no entries");
                return percentText(f.gap.median, 2, true, l);
            },
            [&](const Exits& f) {
                return countText(f.tally.count, l) + " avg " + percentText(f.tally.averageReturn, 1, true, l);
            },
            [&](const ScaleOuts&) { return QString(); },
            [&](const Rebalances&) { return QString(); },
            [&](const LateTicker&) { return QString(); },
        },
        figure);
}

// The statement kind matters only for Share; the other figures read the same under any statement.
QString text(const LineFigure& figure, core::LineResults::Statement statement, const QLocale& l) {
    return std::visit(
        Cases{
            [&](const Members& f) {
                return roundedMean(f.members.mean, l) + " a day, " + countText(f.securities, l) + " in all";
            },
            [&](const Share& f) {
                // A filter lets securities through, so its share reads "passed 42%", where other
                // statements say "true 42% of the time".
                if (statement == core::LineResults::Statement::filter) return "passed " + percentText(f.share, 0, false, l);
                return "true " + percentText(f.share, 0, false, l) + " of the time";
            },
            [&](const Values& f) { return "median " + valueText(f.values.p50, l); },
            [&](const Signals& f) {
                return f.count == 1 ? QStringLiteral("1 signal") : countText(f.count, l) + " signals";
            },
            [&](const Crowded& f) {
                return f.days == 1 ? QStringLiteral("1 crowded day") : countText(f.days, l) + " crowded days";
            },
            [&](const Positions& f) { return oneDecimal(f.positions.mean, l) + " open on average"; },
            [&](const FillGap& f) {
                if (!f.gap.median) return QStringLiteral("no entries");
                return percentText(f.gap.median, 2, true, l) + QString::fromUtf8(" from the signal\u2019s close");
            },
            [&](const Exits& f) {
                // With no trades there is nothing to average, so the phrase replaces both numbers.
                if (f.tally.count < 1) return QStringLiteral("closed no trades");
                return countText(f.tally.count, l) + " closed, avg " + percentText(f.tally.averageReturn, 1, true, l);
            },
            [&](const ScaleOuts& f) {
                return f.count == 1 ? QStringLiteral("1 scale-out") : countText(f.count, l) + " scale-outs";
            },
            [&](const Rebalances& f) { return "rebalanced on " + countText(f.days, l) + " days"; },
            [&](const LateTicker& f) {
                const QString ticker = QString::fromStdString(f.ticker);
                // An absent first day means the ticker has no bars at all; otherwise the day is
                // where its bars begin.
                if (!f.from) return "No " + ticker + " bars in the data";
                return "No " + ticker + " bars before " + abbreviatedDate(*f.from, l);
            },
        },
        figure);
}

QString help(const LineFigure& figure, const QLocale& l) {
    return std::visit(
        Cases{
            [&](const Members& f) {
                return "Securities in the universe each day: " + countText(f.members.min, l) + " to " +
                       countText(f.members.max, l) + ", " + oneDecimal(f.members.mean, l) + " on average. " +
                       countText(f.securities, l) + " were in it on some day.";
            },
            [&](const Share&) {
                return QStringLiteral("Of the days each security was in the universe, the share this held on.");
            },
            [&](const Values& f) {
                return "On the days each security was in the universe: median " + valueText(f.values.p50, l) + ", " +
                       "10th to 90th percentile " + valueText(f.values.p10, l) + " to " + valueText(f.values.p90, l) +
                       ".";
            },
            [&](const Signals& f) {
                QString s = QStringLiteral("Candidates the engine could place, before rank by picks among them");
                // The day count is optional; without it the sentence just ends after "among them".
                return f.days ? s + ", on " + countText(*f.days, l) + " days." : s + ".";
            },
            [&](const Crowded&) {
                return QStringLiteral("Days with more signals than open slots: the ranking chose which to enter.");
            },
            [&](const Positions& f) {
                return QString::fromUtf8("Positions open at each day\u2019s close: ") + oneDecimal(f.positions.mean, l) +
                       " on average, at most " + countText(f.positions.max, l) + ".";
            },
            [&](const FillGap& f) {
                return "The median of " + countText(f.gap.entries, l) +
                       " entry fills against the close of the day the signal came.";
            },
            [&](const Exits& f) {
                QStringList words;
                // The words keep the order of the tally's reasons; orList then adds the commas and
                // the "or".
                for (core::FillReason r : f.tally.reasons) words << reasonName(r);
                return "Trades closed by " + orList(words) + ".";
            },
            [&](const ScaleOuts&) { return QStringLiteral("Partial sales, by the scale-out rule or a partial target."); },
            [&](const Rebalances&) { return QStringLiteral("Days the strategy traded to rebalance its holdings."); },
            [&](const LateTicker& f) {
                const QString ticker = QString::fromStdString(f.ticker);
                if (!f.from) return ticker + " has no bars in the data, so whatever reads it is missing every day.";
                return ticker + " has no bars before " + abbreviatedDate(*f.from, l) + ", so whatever reads it is missing until then.";
            },
        },
        figure);
}

}  // namespace LineFigureText

}  // namespace qm::kit
