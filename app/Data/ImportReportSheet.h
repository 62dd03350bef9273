#pragma once
// The sheet that tells how an import or conversion went: its title, summary, the conversion's
// notes and futures chains, and every issue in a table, errors first. Selecting an issue shows its
// file's header and offending line (read off the main thread) and offers "Show in Files" and
// "Open" for a file the user brought; a failed import offers to try again.
#include <QDialog>
#include <QFrame>
#include <functional>
#include <map>
#include <optional>

#include "kit/Model/ImportOutcome.h"
#include "kit/Model/ImportReportWords.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace qm::app {

// The selected issue's lines in a small filled box: each line's number in a faint column at least
// 48 points wide, the line beside it, an elision mark under the numbers where lines lie between,
// and the file's name in small print below; or the sentence saying why there is no line.
class IssueExcerpt : public QFrame {
    Q_OBJECT
public:
    explicit IssueExcerpt(QWidget* parent = nullptr);
    // Shows the excerpt of `issue` (the lines read from its file, or the sentence without a file).
    void setExcerpt(const core::ImportIssue& issue, const std::optional<std::filesystem::path>& file,
                    const std::map<int, std::string>& lines);
    void clear();
    // What the excerpt shows, as plain text (ImportReportSheet::excerptText); empty when cleared.
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class ImportReportSheet : public QDialog {
    Q_OBJECT
public:
    // `again`, when given, is called with the outcome's retry as the retry button closes the sheet,
    // just before the sheet finishes.
    ImportReportSheet(kit::ImportOutcome outcome, std::function<void(kit::ImportRetry)> again,
                      QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    IssueExcerpt* excerpt() const { return excerpt_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* againButton() const { return again_; }
    const std::vector<kit::NumberedIssue>& issues() const { return issues_; }

    // The excerpt's text for an issue and the lines read from its file ("(the file has no line …").
    static QString excerptText(const core::ImportIssue& issue, const std::optional<std::filesystem::path>& file,
                               const std::map<int, std::string>& lines);

private:
    void select(int row);
    // Reads line 1 and the issue's line from the selected issue's file, and shows them when read.
    void readLines(const core::ImportIssue& issue);
    void fitRows();

    kit::ImportOutcome outcome_;
    std::vector<kit::NumberedIssue> issues_;
    std::optional<core::ImportIssue> selected_;
    std::optional<std::filesystem::path> file_;
    QTableWidget* table_ = nullptr;
    IssueExcerpt* excerpt_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* again_ = nullptr;
    int reads_ = 0;
};

}  // namespace qm::app
