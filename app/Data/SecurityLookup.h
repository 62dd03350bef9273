#pragma once
// Finds a security of the project's open data by ticker or name, draws its closes over its whole
// history, lists what the data's quality report found about it, copies its ticker and shows it on
// a run's Chart tab. It asks the project window's own engine, waits 150 ms after the last change
// of the query before searching, and takes histories through the application's bar history cache.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/assist/FoundSecurities.h"
#include "core/messages/Bars.h"
#include "core/messages/QualityReport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace qm::kit {
class BarHistoryCache;
class EngineClient;
class ProjectContents;
class ProjectData;
class ProjectFigureLinks;
}  // namespace qm::kit

namespace qm::app {

// The parts of a project window a security look-up reads and acts through.
struct SecurityLookupModels {
    const kit::ProjectData& data;          // the open data the look-up searches
    const kit::ProjectContents& contents;  // whether the project has runs to show a security on
    kit::ProjectFigureLinks& figureLinks;  // shows the security on a run's Chart tab
    kit::EngineClient& engine;             // the window's own engine, which searches and gives histories
};

// The closes as a line over a rounded, lightly filled background.
class CloseLineView : public QWidget {
    Q_OBJECT
public:
    explicit CloseLineView(QWidget* parent = nullptr);
    void setCloses(std::vector<double> closes, bool log);
    const std::vector<double>& closes() const { return closes_; }
    bool log() const { return log_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> closes_;
    bool log_ = false;
};

class SecurityLookup : public QWidget {
    Q_OBJECT
public:
    static constexpr int searchDelayMs = 150;
    static constexpr int64_t searchLimit = 60;

    // `cache` null: the application's shared cache.
    SecurityLookup(SecurityLookupModels models, std::optional<core::QualityReport> quality,
                   kit::BarHistoryCache* cache = nullptr, QWidget* parent = nullptr);

    // The quality report of the open data as the page has it (none until loaded).
    void setQuality(std::optional<core::QualityReport> quality);

    const std::string& query() const { return query_; }
    const std::vector<core::FoundSecurity>& found() const { return found_; }
    bool more() const { return more_; }
    const std::optional<core::FoundSecurity>& picked() const { return picked_; }
    const std::optional<core::Bars>& bars() const { return bars_; }
    const std::optional<std::string>& barsProblem() const { return barsProblem_; }
    // Searches sent to the engine since the view was made.
    int searchesSent() const { return searchesSent_; }
    // Answers taken in (answers to older queries and failed searches are not).
    int searchesAnswered() const { return searchesAnswered_; }

    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QLabel* moreNote() const { return moreNote_; }
    // The empty detail's title and description.
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyText() const { return emptyText_; }
    QWidget* detail() const;
    QLabel* tickerLabel() const { return ticker_; }
    // The picked security's name beside its ticker.
    QLabel* nameLabel() const { return name_; }
    QLabel* factsLabel() const { return facts_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* chartButton() const { return showOnChart_; }
    QCheckBox* logScaleBox() const { return logScale_; }
    // The chart area's page now: the line, the problem, the progress indicator or nothing.
    QWidget* chartPage() const;
    CloseLineView* closeLine() const { return line_; }
    QLabel* problemLabel() const { return problem_; }
    // The findings block (null without a quality report) and its lines.
    QWidget* findingsBlock() const { return findingsBlock_; }
    QStringList findingTexts() const;

    // Picks the first found security with this id, as choosing its row does.
    void choose(core::SecurityID id);

signals:
    // A search's answer or a history has been taken in.
    void searched();
    void historyShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dataChanged(const QString& member);
    void restartSearch();
    void search();
    void load();
    void fillList();
    void showPicked();
    void showChart();
    void showFindings();
    void showChartButton();
    std::optional<std::string> dataKey() const;

    SecurityLookupModels models_;
    kit::BarHistoryCache& cache_;
    std::optional<core::QualityReport> quality_;
    std::string query_;
    std::vector<core::FoundSecurity> found_;
    bool more_ = false;
    std::optional<core::FoundSecurity> picked_;
    std::optional<core::Bars> bars_;
    std::optional<std::string> barsProblem_;
    bool started_ = false;
    bool filling_ = false;
    int searchesSent_ = 0;
    int searchesAnswered_ = 0;
    uint64_t searchTicket_ = 0;
    uint64_t historyTicket_ = 0;
    std::optional<std::string> shownData_;            // the open data the tasks ran for
    std::optional<core::SecurityID> historyFor_;      // the security the history task ran for

    QTimer* delay_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* moreNote_ = nullptr;
    QStackedWidget* detailStack_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* shown_ = nullptr;
    QLabel* ticker_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* facts_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* showOnChart_ = nullptr;
    QCheckBox* logScale_ = nullptr;
    QStackedWidget* chart_ = nullptr;
    CloseLineView* line_ = nullptr;
    QLabel* problem_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* blank_ = nullptr;
    QVBoxLayout* shownColumn_ = nullptr;
    QWidget* findingsBlock_ = nullptr;
};

}  // namespace qm::app
