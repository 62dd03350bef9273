#pragma once
// The bar over a script's scan rows: one day or a range, the day with its step buttons or the
// range's two ends, Every Member, a running indicator, the last result's summary and Export CSV….
// Where the bar is too narrow for them all, Every Member and the summary take a second line.
// Every choice is written straight into the script's scan state; the pane decides when to scan.
#include <QDate>
#include <QWidget>
#include <memory>

#include "app/Design/DateField.h"
#include "core/values/Day.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/ScanState.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QToolButton;
class QPushButton;

namespace qm::kit {
class ProjectData;
class ProjectScans;
}

namespace qm::app {

class ElidedLabel;
class PaneBar;
class SegmentedChoice;

class ScanControls : public QWidget {
    Q_OBJECT
public:
    // `scans` steps the day and exports the rows; `data` gives the days the open data holds.
    ScanControls(kit::ScriptFile script, std::shared_ptr<kit::ScanState> state, kit::ProjectScans& scans,
                 const kit::ProjectData& data, QWidget* parent = nullptr);

    // "12 rows of 450 members · Mar 5, 2024" or "40 rows · 10 days · Mar 1, 2024 to Mar 14, 2024".
    static std::string summary(const core::ScanResult& result, const QLocale& locale = QLocale());
    // The summary's shorter forms, longest first, for a bar without room for all of it: the days
    // go first (the date fields name them), the rows' count stays ("12 rows of 450 members", "12 rows").
    static std::vector<std::string> shorterSummaries(const core::ScanResult& result, const QLocale& locale = QLocale());
    // The last day of the open data, else today.
    core::Day lastDay() const;
    // One month before the last day, clamped to the month's end.
    core::Day defaultFrom() const;
    // The days the fields accept: from the data's first day (or the last) up to the last.
    std::pair<core::Day, core::Day> dataDays() const;
    // What the one-day field shows.
    core::Day shownDay() const;

    // The controls, for tests.
    QPushButton* oneDayButton() const { return oneDay_; }
    QPushButton* rangeButton() const { return range_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QCheckBox* everyBox() const { return every_; }
    QToolButton* exportButton() const { return export_; }
    DateField* dayField() const { return day_; }
    DateField* fromField() const { return from_; }
    DateField* toField() const { return to_; }
    ElidedLabel* summaryLabel() const { return summary_; }
    // Whether Every Member and the summary stand on the second line.
    bool wrapped() const { return wrapped_; }

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the summary the width the bar's other controls leave it, so that Export stays on the bar.
    void fitSummary();
    // Puts Every Member and the summary on the first line when it has room for them, else on the second.
    void arrange();
    void editRange(bool from, const QDate& date);
    void exportRows();

    kit::ScriptFile script_;
    std::shared_ptr<kit::ScanState> state_;
    kit::ProjectScans& scans_;
    const kit::ProjectData& data_;
    PaneBar* bar_;
    PaneBar* second_;
    bool wrapped_ = false;
    SegmentedChoice* span_;
    QPushButton* oneDay_;
    QPushButton* range_;
    QWidget* dayGroup_;
    QWidget* rangeGroup_;
    QToolButton* previous_;
    QToolButton* next_;
    DateField* day_;
    DateField* from_;
    DateField* to_;
    QCheckBox* every_;
    QProgressBar* progress_;
    ElidedLabel* summary_;
    QToolButton* export_;
    bool refreshing_ = false;
};

// A Day as a calendar date and back.
QDate scanDate(const core::Day& day);
core::Day scanDay(const QDate& date);

}  // namespace qm::app
