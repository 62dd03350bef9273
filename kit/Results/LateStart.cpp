/*
 * Builds the late-start notice from a run's warnings and carries out its action. of() scans the
 * warnings for dated ones and words the notice around the latest day; startOn() puts a day into
 * the project's run settings and reports a failure through the run panel.
 */
#include "kit/Results/LateStart.h"

#include <QString>

#include "kit/Design/DateText.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit {

std::string LateStart::sentence(const std::string& message) {
    QString s = QString::fromStdString(message);
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    // An empty message becomes a lone full stop; "no data before May" becomes "No data before
    // May."
    if (!s.endsWith('.')) s += '.';
    return s.toStdString();
}

std::optional<LateStart> LateStart::of(const std::vector<core::RunWarning>& warnings,
                                       const std::optional<core::Day>& settingsStart) {
    std::optional<core::Day> latest;
    std::vector<std::string> messages;
    for (const auto& w : warnings) {
        auto d = w.startOn();
        if (!d) continue;
        // The latest day is taken over all dated warnings, though only the first three give
        // messages: a fourth with a later day still moves the date.
        if (!latest || *latest < *d) latest = d;
        if (messages.size() < 3) messages.push_back(sentence(DateText::isoDays(w.message)));
    }
    if (!latest) return std::nullopt;
    const std::string text = DateText::day(*latest);
    LateStart out;
    out.title = "Waits for data until " + text;
    out.day = *latest;
    out.messages = std::move(messages);
    if (settingsStart && *settingsStart == *latest)
        out.settled = "Run Settings now start on " + text + ": run again to test from then.";
    out.button = "Start on " + text;
    out.help = "Sets the period\u2019s start in Run Settings to " + text +
               ", so the next run, search or walk-forward begins there. Full History in Run Settings sets it back.";
    return out;
}

void LateStart::startOn(const ProjectContents& contents, ProjectParams& params, RunPanelMemory& runPanel,
                        const core::Day& day) {
    core::RunSettings run = contents.file().run;
    run.start = day;
    // When the start is already that day nothing is written, but an old problem is still cleared
    // below.
    if (run != contents.file().run) {
        try {
            params.useRunSettings(run);
        } catch (const std::exception& e) {
            runPanel.setSettingsProblem(std::string(e.what()));
            return;
        }
    }
    if (runPanel.settingsProblem()) runPanel.setSettingsProblem(std::nullopt);
}

}  // namespace qm::kit
