#pragma once
// The texts of the run panel: what each action's note says (what will run, or why it cannot), the
// sentence of a failed job, the hints about saved values, the account note, the length of a
// walk-forward window and the labels of the numeric run settings. Computed from the project's parts
// on every redraw; none of them looks at the running job.
#include <QLocale>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/settings/RunSettings.h"
#include "core/values/Decimal.h"
#include "kit/Engine/EngineError.h"
#include "kit/Run/JobKind.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/RunSettingsField.h"
#include "kit/Search/SearchPlan.h"

namespace qm::kit {

class ProjectData;
class ProjectParams;
class ProjectRunning;
class ProjectScriptChecks;
class ProjectSelection;
class ProjectStudies;

namespace PanelNotes {

// The keys of the window's commands as the menus show them, after " · ".
std::string runKeys();
std::string optimizeKeys();

// "default parameters", "{n} parameters changed", or up to three "name value" pairs as a list.
std::string paramsText(const std::map<std::string, double>& values, const QLocale& locale = QLocale());
// What the Run action's note reads: the script a Run runs, the selected run, the scripts' checks,
// the open data, and the script's saved values.
struct RunReads {
    const ProjectRunning& running;
    const ProjectSelection& selection;
    const ProjectScriptChecks& checks;
    const ProjectData& data;
    const ProjectParams& params;
};
// The Run action's note and tooltip.
std::string runNote(const RunReads& reads, const QLocale& locale = QLocale());
std::string runHelp(const ProjectRunning& running);
// The Scan action's note for a scan script.
std::string scanNote(const ProjectScriptChecks& checks, const ProjectData& data, const ScriptFile& script);
// The Optimize action's note and tooltip.
std::string searchNote(const ProjectStudies& studies, const ProjectData& data, const QLocale& locale = QLocale());
std::string searchHelp(const ProjectStudies& studies);
// The note on trials a search over weights leaves out (their weights add up to more than 100%):
// how many and how many will run, or that a sample may run fewer; none without a searched weight.
std::optional<std::string> leftOutNote(const SearchPlan& plan, const QLocale& locale = QLocale());
// The Walk Forward action's note and tooltip.
std::string walkForwardNote(const ProjectStudies& studies, const ProjectData& data, const QLocale& locale = QLocale());
std::string walkForwardHelp(const ProjectStudies& studies);
// The preview of a walk-forward's folds: "3 folds", and the line under it (empty: no line).
std::string foldsHeadline(int64_t count, const QLocale& locale = QLocale());
std::string foldsLine(int64_t count, int64_t traded, int64_t runDays, bool exact, const QLocale& locale = QLocale());
// "trading days · about 3 years" under a day count of a walk-forward window.
std::string daysCaption(int64_t days, int year, const QLocale& locale = QLocale());
std::string lengthInYears(int64_t days, int year, const QLocale& locale = QLocale());
// A month of days for a stepper, and the count after a step, kept within 1…the largest count.
int64_t monthStep(int year);
int64_t steppedDays(int64_t days, int64_t step);

// What failed, naming the job: "rsi2_pullback didn’t run" for a run, "The search of rsi2_pullback
// stopped" (walk-forward, robustness checks likewise) for the others.
// `name` is the script's name as it is to be shown.
std::string failedSubject(const std::string& name, std::optional<JobKind> kind);
std::string failedSubject(const ScriptFile& script, std::optional<JobKind> kind);
// The sentence of the run failure notice.
std::string failureSentence(const EngineError& error, const std::optional<ScriptFile>& failedScript,
                            std::optional<JobKind> kind = std::nullopt);
// The hint about saved values a script no longer declares.
std::string undeclaredHint(const std::vector<std::string>& names, const QLocale& locale = QLocale());
// A locale's "and" list of the texts.
std::string andList(const std::vector<std::string>& items, const QLocale& locale = QLocale());

// The sentence under the account type.
std::string accountNote(const core::RunSettings& settings, const std::optional<core::OpenInfo>& data,
                        const QLocale& locale = QLocale());
// The currencies the account may be kept in: the data's, with the one in force appended when missing.
std::vector<core::Currency> currencies(const core::RunSettings& settings, const std::optional<core::OpenInfo>& data);
// The options with the current value among them, without repeats, ascending.
std::vector<int> choices(const std::vector<int>& options, int current);

}  // namespace PanelNotes

// The labels, formats and texts of the numeric run settings.
namespace SettingText {
std::string title(RunSettingsField field);
int fractionDigits(RunSettingsField field);
// The unit shown after the field: the account currency's code, "bps", "%/yr" or "%".
std::string suffix(RunSettingsField field, const core::Currency& currency);
// A value in the field's format (locale grouping, 0 to the field's fraction digits).
std::string formatted(RunSettingsField field, const core::Decimal& value, const QLocale& locale = QLocale());
// "None"; an amount as money in the currency ("$100,000"); else the value, a space and the suffix.
std::string text(RunSettingsField field, const std::optional<core::Decimal>& value, const core::Currency& currency,
                 const QLocale& locale = QLocale());
// What an empty field shows: the engine's value in the field's format, or "None".
std::string prompt(RunSettingsField field, const QLocale& locale = QLocale());
// Typed text read with the locale; none when it does not parse (an empty text is read as a clear).
struct Typed {
    bool parses = false;
    std::optional<core::Decimal> value;
};
Typed parse(const std::string& text, const QLocale& locale = QLocale());
}  // namespace SettingText

}  // namespace qm::kit
