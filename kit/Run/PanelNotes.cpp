/*
 * Composes the sentences and number texts of the run panel from the current state of the project.
 * Each action's note walks through the reasons that can stop the action and returns the first that
 * applies; when none does, it says what will run. The counts come from the search plan, and the
 * notes share the small `pn` helpers for keys, data waits and number formats. `SettingText`
 * handles the numeric settings in both directions: `formatted` and `text` write a decimal for the
 * locale, and `parse` reads typed text back. No state is kept between calls, so the same inputs
 * give the same text.
 */
#include "kit/Design/IcuText.h"
#include "kit/Design/TextMarks.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Run/PanelNotes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/messages/Diagnostic.h"
#include "kit/App/MenuTable.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

namespace {

// A command without a menu item gives an empty string, which `pnWithKeys` and the tooltips take as
// a sign to leave out the separator or the parentheses.
std::string pnKeysOf(Command command) {
    const MenuItem* item = MenuTable::item(command);
    return item ? item->keys : std::string();
}

std::string pnWithKeys(const std::string& text, const std::string& keys) {
    return keys.empty() ? text : text + " \u00b7 " + keys;
}

// Meant for callers that have found no open data: a known problem is shown in place of the waiting
// text.
std::string pnDataWait(const ProjectData& data) {
    if (data.dataProblem()) return *data.dataProblem();
    return "Waiting for the project\u2019s data\u2026";
}

std::string pnGrouped(int64_t n, const QLocale& locale) { return locale.toString(qlonglong(n)).toStdString(); }

// A decimal number with grouping and up to `digits` fraction digits.
std::string pnDecimal(double value, int digits, const QLocale& locale) {
    QString text = locale.toString(value, 'f', digits);
    const QChar point = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint().at(0);
    // Zeros are cut only when there is a decimal point; without this test 100 formatted with 0
    // digits would shrink to "1". With 6 digits, 1.5 starts as "1.500000" and ends as "1.5", while
    // 2 loses its zeros and then the bare point.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(1);
    }
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" at 6 digits and is trimmed to
    // "-0", so the sign is dropped here.
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text.toStdString();
}

// Tells whether the trial count is to be read as an upper limit, which the notes show as "Up to".
// That holds for the genetic and cmaes kinds when the grid has no known size or is larger than the
// trials: 200 trials on a grid of 500 count, 500 trials on that same grid don't.
bool pnAdapts(const SearchPlan& plan) {
    const auto kind = plan.setup.kind;
    if (kind != SearchSetup::Kind::genetic && kind != SearchSetup::Kind::cmaes) return false;
    const auto grid = plan.gridSize();
    return !grid || plan.setup.trials < *grid;
}

// A fitness that is no preset falls through to its own text.
std::string pnRanking(const core::SearchFitness& fitness) {
    if (auto p = fitness.presetValue()) {
        switch (*p) {
        case core::SearchFitness::Preset::sharpe: return "Sharpe";
        case core::SearchFitness::Preset::sortino: return "Sortino";
        case core::SearchFitness::Preset::cagr: return "CAGR";
        case core::SearchFitness::Preset::mar: return "MAR";
        case core::SearchFitness::Preset::upi: return "UPI";
        case core::SearchFitness::Preset::totalReturn: return "Total return";
        }
    }
    return fitness.text();
}

std::string pnSubjectName(const SearchSubject& s) { return s.name(); }

}  // namespace

namespace PanelNotes {

std::string runKeys() { return pnKeysOf(Command::run); }
std::string optimizeKeys() { return pnKeysOf(Command::optimize); }

std::string andList(const std::vector<std::string>& items, const QLocale& locale) {
    QStringList list;
    for (const auto& s : items) list << QString::fromStdString(s);
    return locale.createSeparatedList(list).toStdString();
}

std::string paramsText(const std::map<std::string, double>& values, const QLocale& locale) {
    if (values.empty()) return "default parameters";
    if (values.size() > 3) return std::to_string(values.size()) + " parameters changed";
    std::vector<std::string> pieces;
    // The map is ordered by name, so the pairs come out in name order whatever order they were set
    // in. Three values are spelled out; a fourth switches the text to a count.
    for (const auto& [name, value] : values) pieces.push_back(name + " " + pnDecimal(value, 6, locale));
    return andList(pieces, locale);
}

std::string runNote(const RunReads& reads, const QLocale& locale) {
    const auto target = reads.running.runTarget();
    if (!target) {
        // With no script to run, a selected run still tells which script it came from, so the note
        // can name the one that is gone.
        if (auto run = reads.selection.selectedRun()) return run->script + ".qlm is no longer in the project.";
        return "Choose a script to run.";
    }
    auto check = reads.checks.checks().find(target->relativePath);
    // A script without an entry in the checks isn't held back here; errors must have been found
    // for this note to show.
    if (check != reads.checks.checks().end() && !check->second.errors().empty()) return "Fix the script to run it.";
    if (!reads.data.openData()) return pnDataWait(reads.data);
    const auto good = reads.params.goodCheck(*target);
    // Left empty when there is no good check, so `runValues` is told that the declared parameters
    // are unknown, which differs from a script that declares none.
    std::optional<std::vector<core::ParamInfo>> params;
    if (good) params = good->params;
    const auto values = ParamSheet::runValues(params, reads.params.savedParams(*target));
    const std::string verb = reads.selection.selectedRun() ? "Again with" : "With";
    return pnWithKeys(verb + " " + paramsText(values, locale), runKeys());
}

std::string runHelp(const ProjectRunning& running) {
    const auto target = running.runTarget();
    if (!target) return "Choose a script to run";
    const std::string keys = runKeys();
    return "Run " + target->name() + " with its current setup" + (keys.empty() ? "" : " (" + keys + ")");
}

// Checks script errors before the data, as `runNote` does, so a broken scan asks for a fix even
// while the data is still loading.
std::string scanNote(const ProjectScriptChecks& checks, const ProjectData& data, const ScriptFile& script) {
    auto check = checks.checks().find(script.relativePath);
    if (check != checks.checks().end() && !check->second.errors().empty()) return "Fix the scan to run it.";
    if (data.openData()) return pnWithKeys("On the days the scan shows", runKeys());
    return pnDataWait(data);
}

// The order of the tests sets which reason wins: the subject, its problem, the data, the plan,
// then the plan's and the fitness's blockers. The plan is dereferenced below, so the test for it
// has to stay ahead of those lines.
std::string searchNote(const ProjectStudies& studies, const ProjectData& data, const QLocale& locale) {
    const auto subject = studies.searchSubject();
    if (!subject) return "Choose a script to search.";
    if (auto problem = studies.subjectProblem(*subject))
        return subject->asScript() ? "Fix the script to search it." : *problem;
    if (!data.openData()) return pnDataWait(data);
    const auto plan = studies.searchPlan();
    if (!plan) return "Reading parameters\u2026";
    if (auto b = plan->blocker(locale)) return *b;
    if (auto f = studies.fitnessBlocker(plan)) return *f;
    // An unknown number of left-out trials counts as none. With 1200 trials of which 200 are left
    // out, ranked by Sharpe, an English locale reads "1,000 trials, best by Sharpe", followed by
    // the keys if there are any.
    const int64_t n = plan->trialCount().value_or(0) - plan->leftOut().value_or(0);
    std::string text = pnAdapts(*plan) ? "Up to " : "";
    text += n == 1 ? "1 trial" : pnGrouped(n, locale) + " trials";
    text += ", best by " + pnRanking(plan->setup.fitness);
    return pnWithKeys(text, optimizeKeys());
}

std::string searchHelp(const ProjectStudies& studies) {
    const auto subject = studies.searchSubject();
    if (!subject) return "Choose a script to search";
    const std::string keys = optimizeKeys();
    return "Search " + pnSubjectName(*subject) + "\u2019s parameters" + (keys.empty() ? "" : " (" + keys + ")");
}

std::optional<std::string> leftOutNote(const SearchPlan& plan, const QLocale& locale) {
    const auto searched = plan.searched();
    // Looks at the searched axes alone, so a weight that is held fixed brings up no note.
    if (std::none_of(searched.begin(), searched.end(), [](const SearchPlan::Axis& a) { return a.isWeight; })) return std::nullopt;
    const auto out = plan.leftOut();
    const auto count = plan.trialCount();
    // When either count is unknown, the note can give no numbers and says so in general terms.
    // With both known, 500 trials and 20 left out read as 20 left out and 480 that will run.
    if (!out || !count) return std::string("Trials whose weights add up to more than 100% are left out, so the sample may run fewer.");
    if (*out < 1) return std::nullopt;
    const std::string run = pnGrouped(*count - *out, locale);
    if (*out == 1) return "1 of them adds up to more than 100% and is left out: " + run + " will run.";
    return pnGrouped(*out, locale) + " of them add up to more than 100% and are left out: " + run + " will run.";
}

std::string walkForwardNote(const ProjectStudies& studies, const ProjectData& data, const QLocale& locale) {
    const auto subject = studies.searchSubject();
    if (!subject) return "Choose a script to walk forward.";
    if (auto problem = studies.subjectProblem(*subject)) return *problem;
    if (!data.openData()) return pnDataWait(data);
    const auto plan = studies.searchPlan();
    // Runs before the plan is tested, so `walkForwardBlocker` is handed an optional that may be
    // empty. The last line of this function covers the case where it reports no blocker and there
    // is still no plan or run count.
    if (auto b = studies.walkForwardBlocker(plan)) return *b;
    const auto days = studies.runTradingDays();
    // Without the run's trading days there is nothing to divide into windows, and the count is 0.
    const int64_t folds = days ? studies.walkForwardSetup().folds(days->days).count : 0;
    const std::string foldWord = folds == 1 ? "fold" : "folds";
    if (plan && plan->runCount()) {
        // What each fold runs: the trials less those the engine leaves out.
        const int64_t trials = *plan->runCount();
        std::string text = pnAdapts(*plan) ? "Up to " : "";
        text += trials == 1 ? "1 setting" : pnGrouped(trials, locale) + " settings";
        return text + " on each of " + std::to_string(folds) + " " + foldWord;
    }
    return "On each of " + std::to_string(folds) + " " + foldWord;
}

std::string walkForwardHelp(const ProjectStudies& studies) {
    const auto subject = studies.searchSubject();
    if (!subject) return "Choose a script";
    return "Walk " + pnSubjectName(*subject) + " forward over its windows";
}

std::string foldsHeadline(int64_t count, const QLocale& locale) {
    return count == 1 ? "1 fold" : pnGrouped(count, locale) + " folds";
}

std::string foldsLine(int64_t count, int64_t traded, int64_t runDays, bool exact, const QLocale& locale) {
    // The fold count serves just as a test for there being any folds; the sentence itself is about
    // days. `exact` decides whether the number of traded days is preceded by "about".
    if (count <= 0) return "Not enough data for these windows.";
    return std::string(exact ? "" : "about ") + pnGrouped(traded, locale) + " trading days out of sample, of " +
           pnGrouped(runDays, locale) + ".";
}

std::string lengthInYears(int64_t days, int year, const QLocale& locale) {
    // A year length of 0 or less is replaced by 252, which also keeps the division away from zero.
    const double x = double(days) / double(year > 0 ? year : 252);
    if (x < 1) {
        // Lengths under a year are rounded to whole months: 126 days of a 252-day year are 0.5
        // years, so "6 months". A length just short of a year can round up to "12 months", since
        // the branch is chosen before rounding.
        const auto m = int64_t(std::round(x * 12));
        return m == 1 ? "1 month" : std::to_string(m) + " months";
    }
    const std::string text = pnDecimal(x, 1, locale);
    // Compares the rounded text, not the number, so that 255 days of 252, about 1.01 years, read
    // "1 year" and not "1 years".
    return text == "1" ? "1 year" : text + " years";
}

// A year of 252 is what marks the count as trading days; with another year length the caption says
// plain "days".
std::string daysCaption(int64_t days, int year, const QLocale& locale) {
    return std::string(year == 252 ? "trading days" : "days") + " \u00b7 about " + lengthInYears(days, year, locale);
}

// Adding 6 before the integer division rounds to the nearest whole number: 252 gives 21 and 365
// gives 30. The value is widened first so the addition can't overflow an `int`.
int64_t monthStep(int year) { return (int64_t(year) + 6) / 12; }

int64_t steppedDays(int64_t days, int64_t step) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    // Tested by subtraction before adding, because a signed overflow would be undefined behaviour.
    // A step that would pass the largest count stops there.
    if (step > 0 && days > most - step) return most;
    const int64_t next = days + step;
    // Stepping down ends at 1: 10 days with a step of -21 would be -11 and come back as 1.
    return std::max<int64_t>(1, next);
}

std::string failedSubject(const std::string& name, std::optional<JobKind> kind) {
    // A missing kind is treated as a run. `run` breaks out to the last line, and the random,
    // stress and capacity jobs share one sentence.
    switch (kind.value_or(JobKind::run)) {
        case JobKind::run: break;
        case JobKind::search: return "The search of " + name + " stopped";
        case JobKind::walkForward: return "The walk-forward of " + name + " stopped";
        case JobKind::random:
        case JobKind::stress:
        case JobKind::capacity: return "The robustness checks of " + name + " stopped";
    }
    return name + " didn\u2019t run";
}

std::string failedSubject(const ScriptFile& script, std::optional<JobKind> kind) { return failedSubject(script.name(), kind); }

std::string failureSentence(const EngineError& error, const std::optional<ScriptFile>& failedScript,
                            std::optional<JobKind> kind) {
    // Without a script to name, the subject is "The run failed" whatever the kind is.
    const std::string subject = failedScript ? failedSubject(*failedScript, kind) : "The run failed";
    if (error.kind() == EngineError::Kind::failure && error.engineFailure()) {
        const auto& f = *error.engineFailure();
        if (f.code == core::EngineErrorCode::scriptError) {
            auto diagnostics = f.diagnostics<core::Diagnostic>();
            // Script errors are summed up as a count when the failure carries diagnostics. If they
            // are absent or the list is empty, control falls through to the quoted message below.
            if (diagnostics && !diagnostics->empty()) {
                // Counts entries of error severity, so 2 errors and 3 warnings are reported as 2
                // errors.
                const auto n = std::count_if(diagnostics->begin(), diagnostics->end(),
                                             [](const core::Diagnostic& d) { return d.severity == core::Severity::error; });
                if (n == 1) return subject + ": the script has an error.";
                return subject + ": the script has " + std::to_string(n) + " errors.";
            }
        }
        // A failure reported by the engine also shows its code in parentheses; the other kinds of
        // error below have the message alone.
        return subject + ": " + TextMarks::quoted(std::string_view(error.what())) + " (" + f.code.rawValue + ")";
    }
    return subject + ": " + TextMarks::quoted(std::string_view(error.what()));
}

std::string undeclaredHint(const std::vector<std::string>& names, const QLocale& locale) {
    std::vector<std::string> quoted;
    for (const auto& n : names) quoted.push_back("\u2018" + n + "\u2019");
    const std::string list = andList(quoted, locale);
    // The wording follows the number of names, so an empty list would take the plural form with
    // nothing listed; callers should ask for the hint when there is at least one name.
    if (names.size() == 1) return "A saved value for " + list + " isn\u2019t used: the script no longer declares it.";
    return "Saved values for " + list + " aren\u2019t used: the script no longer declares them.";
}

std::string accountNote(const core::RunSettings& settings, const std::optional<core::OpenInfo>& data,
                        const QLocale& locale) {
    if (settings.account && settings.account->isRegT()) {
        // Relies on `margins()` returning a value for an account whose `isRegT()` is true, since
        // the pointer is used without a test.
        const auto* m = settings.account->margins();
        // Parts per million divided by 10,000 give percent: 500,000 becomes "50" and 255,000
        // becomes "25.5" in an English locale.
        const auto pct = [&](core::Ppm p) { return pnDecimal(double(p.value) / 10'000.0, 4, locale); };
        return pct(m->initialLongInForce()) + "% initial, " + pct(m->maintLongInForce()) + "% maintenance margin.";
    }
    std::vector<std::string> backed;
    // Missing data and data with neither futures nor forex end the same way, with the short
    // sentence. With both, the joined text is "future and forex pair".
    if (data && data->hasFutures()) backed.push_back("future");
    if (data && data->hasForex()) backed.push_back("forex pair");
    if (backed.empty()) return "No borrowing and no shorts.";
    std::string joined = backed[0];
    for (size_t i = 1; i < backed.size(); ++i) joined += " and " + backed[i];
    return "No borrowing and no shorts. Cash backs each " + joined + " for its full value.";
}

std::vector<core::Currency> currencies(const core::RunSettings& settings, const std::optional<core::OpenInfo>& data) {
    const core::Currency inForce = settings.accountCurrency();
    // Before any data is open the list starts from US dollars alone.
    std::vector<core::Currency> list = data ? data->accountCurrencies() : std::vector<core::Currency>{core::Currency::usd()};
    // The currency in force goes last, leaving the data's own order as it is, and the search keeps
    // it from appearing twice. This way the current setting can be found in the list even if the
    // data doesn't offer it.
    if (std::find(list.begin(), list.end(), inForce) == list.end()) list.push_back(inForce);
    return list;
}

std::vector<int> choices(const std::vector<int>& options, int current) {
    std::vector<int> list = options;
    list.push_back(current);
    // Sorting has to come first because `std::unique` removes only equal neighbours. Options 5, 20
    // and 60 with a current value of 30 become 5, 20, 30, 60; with 20 they stay three.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

}  // namespace PanelNotes

namespace SettingText {

// Titles repeat between fields, for example "Initial" for futures and forex, so a title can't
// serve as a key for its field. A field without a case gets an empty title.
std::string title(RunSettingsField field) {
    using F = RunSettingsField;
    switch (field) {
    case F::initialCash: return "Initial cash";
    case F::commissionPerShare: return "Per share";
    case F::commissionPerTrade: return "Per trade";
    case F::commissionPercent: return "Of trade value";
    case F::commissionMinimum: return "Minimum";
    case F::slippage: return "Slippage";
    case F::cashRate: return "Cash interest";
    case F::marginRate: return "Margin interest";
    case F::initialLong: return "Initial, long";
    case F::initialShort: return "Initial, short";
    case F::maintLong: return "Maintenance";
    case F::futuresInitial: return "Initial";
    case F::futuresMaint: return "Maintenance";
    case F::forexInitial: return "Initial";
    case F::forexMaint: return "Maintenance";
    case F::borrowRate: return "Borrow rate";
    case F::shortRebate: return "Short rebate";
    case F::exposureLong: return "Long";
    case F::exposureShort: return "Short";
    case F::exposureGross: return "Gross";
    case F::exposureNet: return "Net";
    case F::volumeCap: return "Volume cap";
    case F::haircutNyseAmex: return "NYSE/American";
    case F::haircutNasdaq: return "Nasdaq";
    case F::haircutOther: return "Other";
    }
    return "";
}

// The largest number of fraction digits a field shows. `formatted` rounds to it and `text` uses it
// as the upper limit for amounts, so a change here affects both.
int fractionDigits(RunSettingsField field) {
    using F = RunSettingsField;
    switch (field) {
    case F::initialCash:
    case F::commissionPerShare:
    case F::commissionPerTrade:
    case F::commissionMinimum: return 6;
    case F::slippage: return 2;
    default: return 4;
    }
}

// `text` also uses the result to tell amounts from rates: a suffix equal to the currency's code
// sends the value to the money format. A new amount field therefore needs a case here, or it is
// shown as a percentage.
std::string suffix(RunSettingsField field, const core::Currency& currency) {
    using F = RunSettingsField;
    switch (field) {
    case F::initialCash:
    case F::commissionPerShare:
    case F::commissionPerTrade:
    case F::commissionMinimum: return currency.rawValue();
    case F::slippage: return "bps";
    case F::cashRate:
    case F::marginRate:
    case F::borrowRate:
    case F::shortRebate: return "%/yr";
    default: return "%";
    }
}

std::string formatted(RunSettingsField field, const core::Decimal& value, const QLocale& locale) {
    // Exact digits from the decimal's own text, grouped by the locale.
    const int digits = fractionDigits(field);
    const std::string plain = value.text();
    // The sign is taken off and put back at the end, because the whole part is converted as an
    // integer: for -0.5 it would be "-0", which converts to 0 and loses the minus.
    const bool negative = !plain.empty() && plain[0] == '-';
    std::string body = negative ? plain.substr(1) : plain;
    std::string whole = body, fraction;
    if (auto dot = body.find('.'); dot != std::string::npos) {
        whole = body.substr(0, dot);
        fraction = body.substr(dot + 1);
    }
    // Formats the rounded value by calling itself once more. This ends because the text from
    // `fixedPointText` has no more than `digits` fraction digits, so the second pass skips this
    // block.
    if (int(fraction.size()) > digits) {
        // Round to the field's digits through the decimal's own rounding.
        if (auto scaled = value.scaledInteger(digits)) {
            const std::string fixed = core::fixedPointText(*scaled, digits);
            return formatted(field, *core::Decimal::parse(fixed), locale);
        }
        // Reached when the value can't be scaled to an integer; the extra digits are then cut off
        // without rounding.
        fraction = fraction.substr(0, size_t(digits));
    }
    bool ok = false;
    // A whole part too large for 64 bits fails to convert and is shown with its own digits,
    // ungrouped. The fraction stays text throughout, so no digit passes through a `double`.
    const qlonglong w = QString::fromStdString(whole).toLongLong(&ok);
    QString text = ok ? locale.toString(w) : QString::fromStdString(whole);
    if (!fraction.empty()) text += locale.decimalPoint() + QString::fromStdString(fraction);
    return (negative ? "-" : "") + text.toStdString();
}

std::string text(RunSettingsField field, const std::optional<core::Decimal>& value, const core::Currency& currency,
                 const QLocale& locale) {
    if (!value) return "None";
    if (suffix(field, currency) == currency.rawValue()) {
        // An amount reads as money does everywhere else ("$100,000", "$0.005"): the currency's own
        // pattern, no cents on a whole amount, else 2 up to the field's fraction digits.
        const std::string exact = value->text();
        // Decides the fewest fraction digits: 0 for "100000", but 2 for "0.5", which in a US
        // English locale with dollars reads "$0.50".
        const bool whole = exact.find('.') == std::string::npos;
        const int most = fractionDigits(field);
        return IcuText::decimal(exact, IcuText::NumberSpec{IcuText::NumberStyle::currency, whole ? 0 : std::min(2, most), most,
                                                           false, currency.rawValue()},
                                locale);
    }
    return formatted(field, *value, locale) + " " + suffix(field, currency);
}

std::string prompt(RunSettingsField field, const QLocale& locale) {
    const auto d = RunSettingsFields::engineDefault(field);
    return d ? formatted(field, *d, locale) : "None";
}

Typed parse(const std::string& text, const QLocale& locale) {
    const QString t = QString::fromStdString(text).trimmed();
    // Blank text parses and carries no value, which sets a cleared field apart from text that
    // can't be read, where `parses` is false.
    if (t.isEmpty()) return Typed{true, std::nullopt};
    // Take the locale's grouping out and its decimal point to a full stop, then read exactly.
    QString plain = t;
    // Grouping must go before the decimal point is replaced. In a German locale "1.234,5" becomes
    // "1234,5" and then "1234.5"; the other way round, the new full stop would be removed as
    // grouping and leave 12345.
    plain.remove(locale.groupSeparator());
    // Where the locale groups with a no-break space, people are likely to type an ordinary one, so
    // that is removed as well.
    if (locale.groupSeparator() == QStringLiteral("\u00a0")) plain.remove(QChar(' '));
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    // A locale's minus may be a different character from the ASCII hyphen, so it is turned into
    // that before the decimal is read.
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    if (auto d = core::Decimal::parse(plain.toStdString())) return Typed{true, *d};
    return Typed{false, std::nullopt};
}

}  // namespace SettingText

}  // namespace qm::kit
