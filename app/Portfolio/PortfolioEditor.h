#pragma once
// The portfolio editor of the project window's main area: the header, the capital mode, the strategy
// table (script, weight, parameters, order), the add menu, the sleeves' rebalancing and the readiness
// callouts. Every edit saves the whole portfolio at once; the form is redrawn from the saved file.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "kit/Model/PortfolioEdits.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/PortfolioReadiness.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace qm::kit {
class ProjectContents;
class ProjectPortfolios;
class ProjectRenames;
class ProjectScriptChecks;
}  // namespace qm::kit

namespace qm::app {

// A weight in percent with a 5-point stepper; reports committed weights in parts per million.
class WeightField : public QWidget {
    Q_OBJECT
public:
    WeightField(int64_t weight, std::function<void(int64_t)> commit, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    // Reads the field: a number is committed, anything else shows the stored weight again.
    void commitText();
    // Draws the percent sign in the selection's ink while its row is selected, so it reads on the
    // selection's colour; `palette` is the table's.
    void setOnSelection(bool selected, const QPalette& palette);
    QLabel* percentSign() const { return percent_; }

private:
    int64_t weight_;
    std::function<void(int64_t)> commit_;
    QLineEdit* field_;
    QLabel* percent_;
    QToolButton* up_;
    QToolButton* down_;
};

// The parameter values a strategy runs with, and "Edit…" for its overrides.
class ParamsCell : public QWidget {
    Q_OBJECT
public:
    ParamsCell(const core::PortfolioSpec::Strategy& strategy, const kit::PortfolioReadiness::Leg& leg,
               std::function<void(const std::string&, double)> set, QWidget* parent = nullptr);
    QLabel* summary() const { return summary_; }
    QToolButton* editButton() const { return edit_; }  // null with "No params"
    // The popover of one row per declared parameter.
    QFrame* makePopover();
    // Opens the popover below "Edit…" (as its click does), with the focus in its field `focus`
    // (its place among the popover's fields) when that is 0 or more; whether it is open now.
    void openPopover(int focus = -1);
    bool popoverOpen() const;
    QFrame* popover() const { return popover_; }
    // The place among the open popover's fields of the one with the focus, or -1.
    int focusedField() const;
    void closePopover();
    // Draws the summary and "Edit…" in the selection's ink while the row is selected, so neither
    // sinks into the selection's colour; `palette` is the table's.
    void setOnSelection(bool selected, const QPalette& palette);

private:
    core::PortfolioSpec::Strategy strategy_;
    kit::PortfolioReadiness::Leg leg_;
    std::function<void(const std::string&, double)> set_;
    QLabel* summary_;
    QToolButton* edit_ = nullptr;
    QPointer<QFrame> popover_;
};

// "Rebalance between sleeves": when and how the sleeves move cash back to their weights.
class SleeveRebalanceSection : public QWidget {
    Q_OBJECT
public:
    using Rebalance = core::PortfolioSpec::Rebalance;
    SleeveRebalanceSection(std::optional<Rebalance> rebalance, std::function<void(std::optional<Rebalance>)> commit,
                           QWidget* parent = nullptr);
    QComboBox* picker() const { return picker_; }
    QLineEdit* daysField() const { return days_; }  // null unless every N days
    QLineEdit* bandField() const { return band_; }  // null for never
    QCheckBox* sellToggle() const { return sell_; }
    QLabel* explanation() const { return explanation_; }

private:
    std::optional<Rebalance> rebalance_;
    std::function<void(std::optional<Rebalance>)> commit_;
    QComboBox* picker_;
    QLineEdit* days_ = nullptr;
    QLineEdit* band_ = nullptr;
    QCheckBox* sell_ = nullptr;
    QLabel* explanation_;
};

class PortfolioEditor : public QWidget {
    Q_OBJECT
public:
    // Reads the portfolio's spec and the scripts from `contents` (following the portfolio through
    // `renames`), their kinds and parameters from `checks`, its readiness from `portfolios`.
    PortfolioEditor(kit::ProjectContents& contents, kit::ProjectPortfolios& portfolios, kit::ProjectScriptChecks& checks,
                    kit::ProjectRenames& renames, kit::PortfolioFile portfolio, QWidget* parent = nullptr);

    const kit::PortfolioFile& portfolio() const { return portfolio_; }
    // The last save's error; none after a success.
    const std::optional<std::string>& failure() const { return failure_; }

    // Saves an edit of the portfolio as last read (nothing when its file can't be read).
    void change(const std::function<void(core::PortfolioSpec&)>& edit);
    void setMode(core::PortfolioMode mode);
    // Sets a row's script by its project-relative path; "" (a missing script) changes nothing.
    void choose(const std::string& relativePath, size_t row);
    void addStrategy(const kit::ScriptFile& script);
    // The context menu of a set of selected rows: only for exactly one row.
    std::unique_ptr<QMenu> menuFor(const std::set<int>& rows);
    // The scripts the add menu and the script pickers offer (scans left out).
    std::vector<kit::ScriptFile> offeredScripts() const;

    // The parts of the form as drawn now (null while the placeholder shows).
    QTableWidget* table() const { return table_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* modeLineLabel() const { return modeLine_; }
    QAbstractButton* modeButton(core::PortfolioMode mode) const;
    QToolButton* addButton() const { return add_; }
    QLabel* orderNote() const { return orderNote_; }
    SleeveRebalanceSection* rebalanceSection() const { return rebalance_; }
    std::vector<QWidget*> callouts() const;
    QLabel* placeholderTitle() const { return placeholderTitle_; }
    WeightField* weightField(int row) const;
    ParamsCell* paramsCell(int row) const;
    QComboBox* scriptPicker(int row) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The editor's least height: its header and the Capital row with the mode line whole, so a
    // split it stands in (over the results) never cuts them.
    void keepHeadWhole();
    void rebuild();
    void scheduleRebuild();
    QWidget* buildForm(const core::PortfolioSpec& spec);
    QWidget* buildTable(const core::PortfolioSpec& spec, const std::vector<kit::PortfolioReadiness::Leg>& legs);
    void checkScripts();

    kit::ProjectContents& contents_;
    kit::ProjectPortfolios& portfolios_;
    kit::ProjectScriptChecks& checks_;
    kit::ProjectRenames& renames_;
    kit::PortfolioFile portfolio_;
    std::optional<std::string> failure_;
    bool rebuildPending_ = false;
    bool checked_ = false;
    QVBoxLayout* outer_;
    QPointer<QWidget> content_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* modeLine_ = nullptr;
    QPointer<QWidget> modeNote_;  // the row holding the mode line
    QAbstractButton* shared_ = nullptr;
    QAbstractButton* sleeves_ = nullptr;
    QToolButton* add_ = nullptr;
    QLabel* orderNote_ = nullptr;
    SleeveRebalanceSection* rebalance_ = nullptr;
    QWidget* callouts_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    std::set<int> selection_;
};

}  // namespace qm::app
