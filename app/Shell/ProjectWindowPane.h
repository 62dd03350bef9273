#pragma once
// The script page of a project window: a path bar saying where the user is (with the results menu
// and, at its right end, Keep for a preview and the line-results switch), then the source of what
// is selected above the results area, in a split the user drags. The source is the script's editor
// (made by the window's editor factory, else the script's text read-only), the portfolio's file,
// the script a run was made from when it is no longer in the project, what a run or search from a
// signals folder ran with, or "This Script Is Gone" for a search whose script has left.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>
#include <optional>
#include <string>

#include "kit/Model/PortfolioFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Results/ResultsCache.h"

class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class PathBar;
class ResultsArea;
class VerticalSplit;

class ProjectPane : public QWidget {
    Q_OBJECT
public:
    using EditorFactory = std::function<QWidget*(const kit::ScriptFile&)>;
    using PortfolioFactory = std::function<QWidget*(const kit::PortfolioFile&)>;

    ProjectPane(kit::ProjectModel& model, kit::ResultsCache& cache, QWidget* parent = nullptr);
    ~ProjectPane() override;

    // The script editor and the portfolio editor, made per file; unset: the file's text, read-only.
    void setEditorFactory(EditorFactory factory);
    void setPortfolioFactory(PortfolioFactory factory);

    ResultsArea* results() const { return results_; }
    PathBar* pathBar() const { return path_; }
    QWidget* source() const { return source_; }
    QToolButton* resultsMenuButton() const { return menu_; }
    QToolButton* keepButton() const { return keep_; }
    QToolButton* lineResultsToggle() const { return lineResults_; }
    // The text a read-only source shows (empty for an editor made by the factory).
    QString sourceText() const;

private:
    void update(const QString& member);
    void rebuildPath();
    void rebuildSource();
    void keepPlace(QWidget* old, QWidget* now);
    // Where the last editor stood: its file, text, selection and scroll.
    struct Place {
        std::filesystem::path url;
        QString text;
        int anchor = 0, position = 0, scrolled = 0;
    };
    std::optional<Place> place_;
    void arrange();
    QWidget* makeSource();

    kit::ProjectModel& model_;
    EditorFactory editorFactory_;
    PortfolioFactory portfolioFactory_;
    class ResultsMenu* menuModel_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    PathBar* path_ = nullptr;
    QToolButton* menu_ = nullptr;
    QWidget* trailing_ = nullptr;
    QToolButton* keep_ = nullptr;
    QToolButton* lineResults_ = nullptr;
    ResultsArea* results_ = nullptr;
    QWidget* source_ = nullptr;
    QPlainTextEdit* sourceText_ = nullptr;
    VerticalSplit* split_ = nullptr;
    std::string sourceKey_;
    bool hidden_ = false;
    std::vector<QPointer<QWidget>> retired_;  // sources replaced and not yet gone
};

}  // namespace qm::app

namespace qm::app {

// The menu at the end of the path bar: what the results below show, and every run and study of
// the selection's owner to switch to, with "Show All Runs". Labels take the runs' params from the
// shared digest cache and the studies' sizes from the project's study cache, read in the
// background; opening the menu reads no file.
class ResultsMenu : public QObject {
    Q_OBJECT
public:
    ResultsMenu(kit::ProjectModel& model, QToolButton* button);

    // "Run 3 · length 4 · Mar 4, 3:07 PM".
    static QString runLabel(const QString& params, int number, const std::optional<QString>& date);
    // "Search, 1,250 trials · Mar 4, 3:07 PM"; "Search" until the study has been read.
    static QString studyLabel(const kit::ProjectModel& model, const kit::SearchEntry& entry, bool dated);
    // The button's text for what the results show now.
    QString title() const;
    void refresh();
    // Builds the menu's items (as opening it does).
    void build();

    // The run folders whose digests the label walk has asked for, in the order asked.
    const std::vector<std::filesystem::path>& asked() const { return asked_; }

private:
    // Walks the owner's runs, newest first, one folder at a time, asking the shared digest cache
    // for each digest it doesn't hold yet. A new walk starts when the owner's runs change; the walk
    // it replaces stops before its next folder.
    void walkDigests();
    void walkNext(int walk);
    kit::ProjectModel& model_;
    QToolButton* button_;
    std::vector<std::filesystem::path> walkFolders_;
    size_t walkNext_ = 0;
    int walk_ = 0;
    std::vector<std::filesystem::path> asked_;
};

}  // namespace qm::app
