#pragma once
// The result-view state shared by every window, run and tab of the application: the equity
// chart's log scale, the warning groups opened on the Assumptions tab, and whether that tab shows
// the run's script. Never written to disk; each launch starts with false, empty and false.
#include <QObject>
#include <set>
#include <string>

namespace qm::kit {

class ResultsState : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use and kept until the application ends (GUI thread only).
    static ResultsState& shared();

    bool logScale() const { return logScale_; }
    const std::set<std::string>& expandedWarnings() const { return expandedWarnings_; }
    bool showsScript() const { return showsScript_; }

    // Each setter signals only when the value changes.
    void setLogScale(bool on);
    void setExpandedWarnings(const std::set<std::string>& codes);
    void setShowsScript(bool on);

signals:
    void logScaleChanged(bool on);
    void expandedWarningsChanged();
    void showsScriptChanged(bool on);

private:
    ResultsState() = default;
    bool logScale_ = false;
    std::set<std::string> expandedWarnings_;
    bool showsScript_ = false;
};

}  // namespace qm::kit
