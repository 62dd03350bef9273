#pragma once
// A study's row in the navigator: its kind's symbol, its subject, the mark of its verdict once read,
// and a caption with its size and when it was made; and the row's context menu (open, show in the
// file manager, check that it reproduces, delete).
#include <QMenu>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/study/StudyFolder.h"
#include "kit/Model/RunEntry.h"
#include "kit/Search/SearchRowText.h"

class QLabel;
class QMessageBox;

namespace qm::kit {
class ProjectContents;
class ProjectFolders;
class ProjectRepro;
class ProjectSelection;
}  // namespace qm::kit

namespace qm::app {

// The colour a verdict is drawn in, for its symbol or for text.
QColor verdictColour(kit::VerdictInk ink, const QPalette& palette, bool symbol);

class SearchRow : public QWidget {
    Q_OBJECT
public:
    // The study is read through the window's folders (at once when read before).
    SearchRow(kit::SearchEntry entry, kit::ProjectFolders& folders, QWidget* parent = nullptr);

    const kit::SearchEntry& entry() const { return entry_; }
    const std::optional<core::StudyFolder>& study() const { return study_; }
    QString caption() const;
    QString symbol() const { return symbol_; }
    // The verdict mark's tooltip; empty until the study has been read.
    QString markTitle() const;
    QSize sizeHint() const override;
    // The width at which the row draws its subject beside its mark and its caption whole.
    int wholeWidth() const;

signals:
    void studyRead();

private:
    void refresh();

    kit::SearchEntry entry_;
    kit::ProjectFolders& folders_;
    std::optional<core::StudyFolder> study_;
    QString symbol_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* mark_ = nullptr;
    QLabel* caption_ = nullptr;
};

// What a study's menu reads and acts on in a project window.
struct SearchMenuModels {
    // The studies listed again once one has gone to the Trash.
    kit::ProjectContents& contents;
    // "Open" selects the study; deleting the selected one shows the history.
    kit::ProjectSelection& selection;
    // "Check It Reproduces…".
    kit::ProjectRepro& reproChecks;
    // Moves a folder to the desktop's Trash and answers where it went; throws the reason. Unset:
    // the desktop's own Trash is used.
    std::function<std::filesystem::path(const std::filesystem::path&)> moveToTrash;
};

class SearchMenu : public QMenu {
    Q_OBJECT
public:
    SearchMenu(kit::SearchEntry entry, SearchMenuModels project, QWidget* parent = nullptr);

    QAction* openAction() const { return open_; }
    QAction* showAction() const { return show_; }
    QAction* checkAction() const { return check_; }
    QAction* deleteAction() const { return delete_; }

    // The question asked before a study goes to the Trash; its first button moves it.
    static QMessageBox* confirmation(QWidget* parent, const kit::SearchEntry& entry);
    // Asks before the study goes to the Trash: true for "Move to Trash" (replaceable in tests).
    static std::function<bool(QWidget* parent, const kit::SearchEntry& entry)>& confirm();
    // Asks, then moves the study's folder to the Trash, re-lists the studies and leaves a selection
    // of it for the history; a failed move is shown and changes nothing. Answers whether it moved.
    static bool deleteStudy(const kit::SearchEntry& entry, const SearchMenuModels& project, QWidget* parent);

private:
    QAction* open_ = nullptr;
    QAction* show_ = nullptr;
    QAction* check_ = nullptr;
    QAction* delete_ = nullptr;
};

}  // namespace qm::app
