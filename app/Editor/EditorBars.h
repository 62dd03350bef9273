#pragma once
// The strips around the script text: the status bar at the foot (check state, run headline,
// strategy name, a failed save, the caret's place), the issue list under the text (one row per
// problem, a Fix button for a did-you-mean), and the bar that offers to resolve a change on disk.
// Each reads the editor controller and redraws when it changes.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "kit/Design/MetricRow.h"
#include "kit/Editor/EditorSurface.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace qm::kit {
class ScriptEditor;
}

namespace qm::app {

class ElidedLabel;

// The shown run's headline: its short name, its figures and the run they are compared with.
struct RunHeadline {
    QString title;
    std::vector<kit::MetricRow> rows;
    std::optional<QString> compared;
    friend bool operator==(const RunHeadline&, const RunHeadline&) = default;
};

// A message wrapped to at most `maxLines` lines, the last cut at its end with an ellipsis; the
// whole message is its tooltip.
class MessageLines : public QWidget {
    Q_OBJECT
public:
    MessageLines(const QString& text, int maxLines, QWidget* parent = nullptr);
    QString text() const { return text_; }
    // The lines as drawn at the current width, joined with line feeds.
    QString shownText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QString> linesFor(int width) const;
    QString text_;
    int maxLines_;
};

class EditorStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit EditorStatusBar(kit::ScriptEditor& editor, QWidget* parent = nullptr);

    void setHeadline(std::optional<RunHeadline> headline);
    std::function<void()> openSummary;

    // What the bar says now, for tests and the accessibility tree.
    QString summaryText() const;
    QString cursorText() const;
    QString headlineText() const;
    bool showsSaveProblem() const;

    // The row's least width without the headline's: the headline takes what the bar is given and
    // never holds it, and so the editor, wider than its place.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void fitHeadline();
    kit::ScriptEditor& editor_;
    std::optional<RunHeadline> headline_;
    QLabel* summaryIcon_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* warningsIcon_ = nullptr;
    QLabel* warnings_ = nullptr;
    QLabel* headlineDot_ = nullptr;
    QPushButton* headlineButton_ = nullptr;
    QLabel* strategyDot_ = nullptr;
    ElidedLabel* strategy_ = nullptr;
    QLabel* saveIcon_ = nullptr;
    QLabel* saveProblem_ = nullptr;
    QLabel* cursor_ = nullptr;
    bool fitting_ = false;
};

class IssueList : public QWidget {
    Q_OBJECT
public:
    explicit IssueList(kit::ScriptEditor& editor, QWidget* parent = nullptr);

    int rowCount() const;
    // The row's place and message as shown, and its Fix button (null when it has none).
    QString rowText(int row) const;
    QPushButton* fixButton(int row) const;
    QWidget* row(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fitHeight();
    kit::ScriptEditor& editor_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* rows_;
    std::vector<QWidget*> rowWidgets_;
    std::vector<QPushButton*> fixButtons_;
    std::vector<QString> rowTexts_;
    std::vector<kit::EditorIssue> shown_;
};

class DiskChangeBar : public QWidget {
    Q_OBJECT
public:
    explicit DiskChangeBar(kit::ScriptEditor& editor, QWidget* parent = nullptr);
    QPushButton* useDisk() const { return useDisk_; }
    QPushButton* keepMine() const { return keepMine_; }
    QString message() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    kit::ScriptEditor& editor_;
    QLabel* message_;
    QPushButton* useDisk_;
    QPushButton* keepMine_;
};

}  // namespace qm::app
