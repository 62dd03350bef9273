#pragma once
// The sheet of one reproduce check: its progress with Stop while the engine runs the folder again,
// then the verdict in words with the files that came out differently, or that it was stopped, or
// why it failed. It shows only what its model holds; Escape stops a running check and the sheet
// closes only through Done once the check has ended.
#include "app/Support/CheckSheet.h"
#include "app/Support/ReportSheetParts.h"
#include <map>
#include <memory>
#include <optional>

#include "core/results/ReproResult.h"
#include "kit/Support/ReproModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm::app {

// The verdict of a finished check, in words, with a scrolling list of difference rows for a
// result that is different.
class ReproVerdictView : public QWidget {
    Q_OBJECT
public:
    // `headers` holds the saved header of each differing CSV file that needs one (by file name);
    // without it each row reads its own.
    // `madeOn`: the data the folder was made on, named in the sentence of a check on other data.
    ReproVerdictView(core::ReproResult result, QString noun, std::filesystem::path folder,
                     std::optional<std::map<std::string, std::optional<std::string>>> headers = std::nullopt,
                     QWidget* parent = nullptr, std::optional<kit::ReproModel::MadeOn> madeOn = std::nullopt);

    static QString title(core::ReproVerdict verdict);
    static QString symbol(core::ReproVerdict verdict);
    static QString detail(const core::ReproResult& result, const QString& noun,
                          const std::optional<kit::ReproModel::MadeOn>& madeOn = std::nullopt);
};

class ReproSheet : public CheckSheet {
    Q_OBJECT
public:
    explicit ReproSheet(std::shared_ptr<kit::ReproModel> model, QWidget* parent = nullptr);

    kit::ReproModel& model() const { return *model_; }
    QPushButton* button() const { return check_.button(); }
    QProgressBar* progressBar() const { return check_.bar(); }

    // "Alpha · Mar 5, 2024, 14:30": the name and the time it was made, whichever are known.
    static QString subtitle(const kit::ReproModel& model);
    // "12 of 200 trials"; empty when the bar is indefinite.
    static QString progressLabel(const kit::ReproModel& model);

protected:
    bool checkRunning() const override;
    void stopCheck() override;

private:
    void refresh();
    void rebuildBody();

    std::shared_ptr<kit::ReproModel> model_;
    CheckSheetBody check_;
    std::optional<std::map<std::string, std::optional<std::string>>> headers_;
    bool readingHeaders_ = false;
};

}  // namespace qm::app
