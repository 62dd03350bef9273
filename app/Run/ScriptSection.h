#pragma once
// What the run panel shows for a script in run mode: its name and path, an error line, one row
// per declared parameter with the value the next run uses (typed or stepped, saved at once), the
// values earlier comparable runs tried, and notes about saved values the panel cannot use.
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "kit/History/RunDigest.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/ParamSheet.h"
#include "kit/Run/ParamTries.h"

class QLineEdit;
class QLabel;

namespace qm::kit {
class ProjectContents;
class ProjectFolders;
class ProjectParams;
class ProjectScriptChecks;
class ProjectSelection;
class RunPanelMemory;
}  // namespace qm::kit

namespace qm::app {

// The small hint line in the warning ink with an information symbol, and an optional action under it.
class HintText : public QWidget {
    Q_OBJECT
public:
    HintText(const QString& text, QWidget* action = nullptr, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_;
};

// The tried values of one parameter: dots by value across the declared range, raised by Sharpe.
class TriedStrip : public QWidget {
    Q_OBJECT
public:
    struct Tried {
        kit::ParamTries tries;
        std::function<std::string(const kit::ParamTries::Try&)> title;
        std::function<void(const kit::ParamTries::Try&)> open;
    };
    TriedStrip(Tried tried, core::ParamInfo info, double current, QWidget* parent = nullptr);

    static std::string caption(const kit::ParamTries& tries);
    static double y(std::optional<double> sharpe, const std::vector<kit::ParamTries::Try>& among);
    double x(double value) const;
    std::string description(const kit::ParamTries::Try& t) const;
    const Tried& tried() const { return tried_; }
    QSize sizeHint() const override { return {160, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool event(QEvent*) override;

private:
    const kit::ParamTries::Try* tryAt(QPoint at) const;
    Tried tried_;
    core::ParamInfo info_;
    double current_;
};

class ParamRow : public QWidget {
    Q_OBJECT
public:
    ParamRow(kit::ParamSheet::Row row, std::optional<TriedStrip::Tried> tried, std::function<void(double)> commit,
             QWidget* parent = nullptr);
    static QString format(const core::ParamInfo& info, double value);
    static QString caption(const kit::ParamSheet::Row& row);
    QLineEdit* field() const { return field_; }
    void step(int by);

private:
    void take();
    kit::ParamSheet::Row row_;
    std::function<void(double)> commit_;
    QLineEdit* field_;
};

// What the script section reads and changes: the script's check and saved values, the runs the
// project lists and their numbers, the selection a tried value's run is shown with, the run
// panel's memory, and why the engine failed when it did (none while it starts or runs).
struct ScriptSectionModels {
    kit::ProjectScriptChecks& checks;
    kit::ProjectParams& params;
    kit::ProjectContents& contents;
    kit::ProjectFolders& folders;
    kit::ProjectSelection& selection;
    kit::RunPanelMemory& memory;
    std::optional<QString> engineFailure;
};

class ScriptSection : public QWidget {
    Q_OBJECT
public:
    ScriptSection(ScriptSectionModels models, kit::ScriptFile script, QWidget* parent = nullptr);

    // The folder names of the script's own runs, newest first.
    std::vector<std::string> runIDs() const;
    void save(const std::string& name, double value);
    void reset();
    void forget(const std::vector<std::string>& names);
    std::optional<TriedStrip::Tried> tried(const std::string& name, const std::map<std::string, double>& current) const;

signals:
    // The digests of the script's runs arrived; the panel draws the strips with them.
    void digestsRead();

private:
    void edit(const std::function<void()>& change);
    void readDigests();
    ScriptSectionModels m_;
    kit::RunPanelMemory& memory_;
    kit::ScriptFile script_;
    std::vector<kit::RunDigest> digests_;
};

}  // namespace qm::app
