#pragma once
// Open Quickly: a borderless panel over the project window in which a few typed letters find any
// script, portfolio, live account, run, study, result tab, page or help heading. Nine rows show at
// a time; the arrow keys, the pointer and Return choose; Esc, a click elsewhere or a choice closes.
#include <QFrame>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/study/StudyFolder.h"
#include "kit/History/RunDigest.h"
#include "kit/Model/QuickItems.h"

class QLineEdit;
class QLabel;

namespace qm::kit {
class HelpModel;
}

namespace qm::app {

class QuickRows;

class OpenQuicklyPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 580;
    static constexpr int rowHeight = 40;
    static constexpr int visibleRows = 9;
    using OpenHelp = std::function<void(const std::string&, const std::string&, const std::string&)>;

    // `parts`: what the rows list and a choice goes to (kit/Model/QuickItems.h). `reference`: the
    // application's language reference (its help headings are rows), asked of the engine the first
    // time the panel shows unless it is loaded already.
    OpenQuicklyPanel(kit::QuickModels parts, kit::HelpModel& reference, OpenHelp openHelp, QWidget* parent = nullptr);
    ~OpenQuicklyPanel() override;

    // Shows the panel over a window: centred on it, its top 40 pixels below the window's top.
    void showOver(QWidget* window);
    // Keeps a panel over `window` shown while the navigation asks for Open Quickly (the menu
    // command and its shortcut turn that on) and hidden once it stops asking.
    static void follow(kit::QuickModels parts, kit::HelpModel& reference, OpenHelp openHelp, QWidget* window);
    // The panel that follows the window's model, once it has been asked for.
    static OpenQuicklyPanel* of(QWidget* window);
    QLineEdit* field() const { return field_; }
    const QString& query() const { return query_; }
    void setQuery(const QString& text);
    // The ranked rows now: the item and the matched positions of its title (kit/Model/QuickItems.h).
    struct Row;
    const std::vector<Row>& rows() const { return rows_; }
    // The title of a row.
    QString rowTitle(int row) const;
    int rowCount() const;
    int highlighted() const { return highlighted_; }
    int first() const { return first_; }
    void move(int step);
    // Goes to the row's target (and closes).
    void choose(int row);
    QString footer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool wasActive_ = false;
    friend class QuickRows;
    void rerank();
    void readDetails();
    kit::QuickModels parts_;
    kit::HelpModel& reference_;
    OpenHelp openHelp_;
    QLineEdit* field_;
    QuickRows* list_;
    QLabel* message_;
    QLabel* footer_;
    QFrame* divider_;
    QString query_;
    std::vector<Row> rows_;
    int highlighted_ = 0;
    int first_ = 0;
    std::map<std::string, kit::RunDigest> digests_;
    std::map<std::string, core::StudyFolder> studies_;
};

}  // namespace qm::app
