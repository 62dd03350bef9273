#pragma once
// The runs table: one row per listed run (or titled sections of them), with its flag, script and
// marks, parameters, headline figures, a small equity line, the data it ran on and when it ran.
// Header clicks ask for a sort, the header's menu shows and hides columns, and the arrangement is
// reported for the project to remember. The table keeps no state of its own: the pane hands it
// rows, selection and arrangement, and hears back through signals.
#include <QTreeView>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/History/RunColumns.h"
#include "kit/History/HistoryModel.h"
#include "kit/History/RunsViewState.h"

namespace qm::app {

class RunRowsModel;

class RunTable : public QTreeView {
    Q_OBJECT
public:
    // The least width of the script's name: narrower, the table scrolls sideways.
    static constexpr int scriptLeastWidth = 110;
    enum Role { idRole = Qt::UserRole + 1, toneRole, fingerprintRole, titleRole };

    struct Input {
        std::vector<kit::HistoryRow> rows;
        kit::RunGrouping grouping = kit::RunGrouping::none;
        // Each run's equity line, read when painted (so a line that arrives later shows at the next
        // paint); none: no lines. Must outlive the table or the next input.
        const std::map<std::string, std::vector<double>>* sparklines = nullptr;
        std::set<std::string> selection;
        std::vector<kit::RunSortKey> sortOrder;
        RunColumns::Arrangement columns;
        std::vector<std::string> paramNames;
        std::optional<std::string> openFingerprint;
        std::set<std::string> updates;
        std::map<std::string, std::string> baselines;  // script → run
        // The data library's entry of each fingerprint it knows, the name a run's data shows.
        std::map<std::string, std::string> dataNames;
    };

    explicit RunTable(QWidget* parent = nullptr);
    void setInput(Input input);
    const Input& input() const { return input_; }

    // Column identifiers in model order.
    const std::vector<std::string>& identifiers() const { return ids_; }
    int column(const std::string& identifier) const;
    // The arrangement as the header shows it now.
    RunColumns::Arrangement arrangement() const;
    // The width a column takes while the table has room for every shown column: the user's, or
    // the column's own. Narrower, the columns share the table's width (see fitColumns).
    int idealWidth(int column) const;

    // The selected runs' tab-separated text.
    std::string copiedText(const std::set<std::string>& names) const;
    // Edit ▸ Copy (Ctrl+C) with the table focused: the selected runs' text; nothing without one.
    // Edit ▸ Delete asks to move the selected runs to the Trash; Select All chooses every run.
    void copy();
    // The run ids of the rows in table order.
    std::vector<std::string> shownIds() const;
    // The row index of a run (for tests and menus).
    QModelIndex indexOf(const std::string& id) const;
    // How many section titles the table shows.
    int groupCount() const;
    // The run a row shows; none for a section title or an invalid index.
    const kit::HistoryRow* rowAt(const QModelIndex& index) const;

signals:
    void selectionEdited(const std::set<std::string>& selection);
    void sortRequested(const std::vector<kit::RunSortKey>& order);
    void arrangementEdited(const RunColumns::Arrangement& arrangement);
    void openRequested(const std::string& run);
    void deleteRequested(const std::set<std::string>& runs);
    void menuRequested(const std::set<std::string>& runs, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();
    void buildColumns();
    void applyArrangement();
    void applySelection();
    std::optional<kit::RunSortKey> sortKeyOf(const std::string& identifier) const;
    void headerClicked(int section);
    void showSortIndicator();
    void headerMenu(const QPoint& pos);
    void noteArrangement();
    std::set<std::string> selectedIds() const;
    // Shares the table's width among the shown columns: each its ideal width while they all fit,
    // else the blank beside the text goes first, then the text columns but the script's are cut
    // alike, down to their least, and then the script's name too; figures stay whole.
    void fitColumns();
    int leastWidth(int column) const;
    // The width a column takes to draw its title and every one of its cells whole.
    int needWidth(int column) const;

    RunRowsModel* model_;
    Input input_;
    std::vector<std::string> ids_;
    bool quiet_ = false;
    std::vector<int> ideal_;  // by column, in model order
    std::vector<int> need_;   // by column, in model order; measured once per input
    bool fitting_ = false;
};

}  // namespace qm::app
