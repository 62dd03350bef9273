#pragma once
// The trials of a finished search in one sortable table, best fitness first with the best trial
// starred. Double-clicking a trial runs that setting; its context menu runs it or saves its values
// as the script's or portfolio's own.
#include <QMenu>
#include <QTableView>
#include <QWidget>
#include <memory>

#include "core/study/SearchFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Search/StudyActions.h"
#include "kit/Search/TrialsTable.h"

namespace qm::app {

class TrialsTab : public QWidget {
    Q_OBJECT
public:
    TrialsTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry, kit::StudyActions& project,
              QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    kit::TrialsTable* model() const { return model_; }
    // The context menu for a table row (none for -1: outside the rows gives an empty menu).
    std::unique_ptr<QMenu> menuFor(int row);
    // The primary action on a row: runs its setting when a trial can run now.
    void activate(int row);

private:
    std::shared_ptr<const core::SearchFolder> folder_;
    kit::SearchEntry entry_;
    kit::StudyActions& project_;
    kit::TrialsTable* model_;
    QTableView* table_;
};

}  // namespace qm::app
