#pragma once
// The last section of a run's Returns tab: the run's days and trades split by a condition the user
// writes in the strategy language, computed by the engine. The condition belongs to the project
// window, so every run shown there is split by the same one until another is submitted.
#include <QWidget>
#include <optional>
#include <string>

#include "core/values/Currency.h"
#include "kit/Results/ConditionSplit.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace qm::app {

// One grid of the split: the condition column with the day columns, the trade columns, or both,
// as a styled table with every cell on one line and equal-width digits. Narrower than its natural
// width, its columns go on in blocks, a table each, one under another, the condition's column
// leading each, so every figure stays whole; only a block of one column too wide for the grid is
// cut short.
class ConditionSplitGrid : public QWidget {
    Q_OBJECT
public:
    ConditionSplitGrid(bool days, bool trades, QWidget* parent = nullptr);
    void setStates(std::vector<core::RunBreakdown::ConditionSplit::State> states, std::optional<std::string> benchmark,
                   core::Currency currency);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, height()}; }
    // The header's and rows' cells (for tests and accessibility).
    const std::vector<kit::ConditionSplitTable::Cell>& headerCells() const { return header_; }
    const std::vector<std::vector<kit::ConditionSplitTable::Cell>>& rowCells() const { return rows_; }
    // The columns of each block at a width, the condition's (0) first in each; and the width a
    // block takes with its columns at their natural widths, its table's frame included.
    std::vector<std::vector<size_t>> blocks(int width) const;
    int blockWidth(const std::vector<size_t>& block) const;
    // The tables shown, one per block (for tests).
    const std::vector<QTableView*>& tables() const { return tables_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<int> columnWidths() const;
    QFont titleFont() const;
    int frame() const;
    void build(bool fresh);
    void place();
    bool days_, trades_;
    std::vector<kit::ConditionSplitTable::Cell> header_;
    std::vector<std::vector<kit::ConditionSplitTable::Cell>> rows_;
    std::vector<QTableView*> tables_;
    std::vector<std::vector<size_t>> built_;
};

class ConditionSplitSection : public QWidget {
    Q_OBJECT
public:
    ConditionSplitSection(kit::ConditionSplitHost host, std::string run, std::optional<std::string> benchmarkName,
                          core::Currency currency, QWidget* parent = nullptr);

    // Takes the typed condition, blanks trimmed, into the window; an empty one is ignored.
    void submit();
    // Reads the window's condition and open data again, loading the split when its key changed
    // (the host calls it when either changes; bound tabs and data do so by themselves).
    void refresh();
    // Loads the split for the current key again (the tab is shown anew).
    void reload();

    // For tests: the parts of the section.
    bool showsIntroduction() const;
    QPushButton* askButton() const { return ask_; }
    QLineEdit* field() const { return field_; }
    QPushButton* splitButton() const { return splitButton_; }
    bool spinning() const;
    // The failure sentence shown, empty when none.
    QString failureText() const;
    QString noteText() const;
    bool showsTable() const;
    // Whether the table shows one grid with every column (else days over trades).
    bool showsOneGrid() const;
    ConditionSplitGrid* wideGrid() const { return wide_; }
    const kit::ConditionSplitLoad& load() const { return load_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    std::string condition() const;
    kit::SplitKey key() const;
    void startLoad();
    void showState();
    void placeGrids();
    void fitTexts();
    void showCondition(const std::string& condition);

    kit::ConditionSplitHost host_;
    std::string run_;
    std::optional<std::string> benchmark_;
    core::Currency currency_;
    std::string ownCondition_;  // without a window to hold it
    bool asking_ = false;
    std::optional<kit::SplitKey> loadedKey_;
    kit::ConditionSplitLoad load_;

    QWidget* intro_ = nullptr;
    QLabel* introText_ = nullptr;
    QPushButton* ask_ = nullptr;
    QWidget* fieldRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* splitButton_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QLabel* failureIcon_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* table_ = nullptr;
    ConditionSplitGrid* wide_ = nullptr;
    ConditionSplitGrid* daysGrid_ = nullptr;
    ConditionSplitGrid* tradesGrid_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace qm::app
