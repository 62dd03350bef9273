#pragma once
// The trials of a finished search in one sortable table, best fitness first with the best trial
// starred. Double-clicking a trial runs that setting; its context menu runs it or saves its values
// as the script's or portfolio's own.
#include <QMenu>
#include <QTableView>
#include <QFont>
#include <QWidget>
#include <memory>
#include <vector>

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
    // The widths a column takes: `ideal` where the pane has room to spare; `whole`, its figures and
    // its title on one line; `least`, its figures and its title, on two lines where it has a space;
    // `floor`, where the pane is narrower still: a parameter's name as its start and end around an
    // ellipsis (any other column keeps its least).
    struct ColumnRoom {
        int least = 0, ideal = 0, floor = 0, whole = 0;
    };
    ColumnRoom columnRoom(int column) const;
    kit::TrialsTable* model() const { return model_; }
    // The context menu for a table row (none for -1: outside the rows gives an empty menu).
    std::unique_ptr<QMenu> menuFor(int row);
    // The primary action on a row: runs its setting when a trial can run now.
    void activate(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shares the pane's width among the columns (TableStyle::shareWidth), setting a title on two
    // lines at a space, or shortened in its middle, where its column is too narrow for it on one.
    void fitColumns();
    std::shared_ptr<const core::SearchFolder> folder_;
    kit::SearchEntry entry_;
    kit::StudyActions& project_;
    kit::TrialsTable* model_;
    class Titles;
    Titles* titles_;
    QTableView* table_;
    bool fitting_ = false;
    // Each column's room, measured once for the fonts and style it was measured in: a resize only
    // shares the width again.
    struct MeasuredRooms {
        std::vector<ColumnRoom> rooms;
        QFont font, headerFont;
        const QStyle* style = nullptr;
        int rows = -1;
    };
    MeasuredRooms measured_;
    const std::vector<ColumnRoom>& rooms();
};

}  // namespace qm::app
