#pragma once
// The Script and Settings blocks of What Changed: for each strategy whether its script changed,
// and when it did its changed lines in a numbered box with the unchanged stretches folded away;
// then every param and setting that differs, the first run's value beside the second's. Each
// block opens with a small subheading, as the Trades block does.
#include <QLabel>
#include <QWidget>
#include <vector>

#include "core/results/RunChanges.h"

namespace qm::app {

// A block's title: "Script", "Settings", "Trades".
class Subheading : public QLabel {
    Q_OBJECT
public:
    explicit Subheading(const QString& title, QWidget* parent = nullptr);
};

// The diff box of one script: a row per shown line (both line numbers, the marker, the text) and
// one row per folded stretch of unchanged lines, drawn in one pass. A line longer than the box
// wraps onto as many lines as it needs, its numbers and marker beside its first.
class DiffLines : public QWidget {
    Q_OBJECT
public:
    explicit DiffLines(const std::vector<core::RunChanges::Script::Piece>& pieces, QWidget* parent = nullptr);
    // The rows' texts as shown, for reading back: "7 unchanged lines", "10 ·  · − · old text", …
    QStringList rowTexts() const;
    // The lines a row's text is drawn on, at the box's present width.
    QStringList shownLines(int row) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        bool folded = false;
        core::RunChanges::Script::Line line;
        QString text;       // the folded row's words, or the line's text
        QStringList lines;  // the text as wrapped to the box's width
        int top = 0;
        int height = 0;
    };
    int foldedHeight() const;
    // Where a line's text starts, and the room it has in a box this wide.
    int textLeft() const;
    QStringList wrap(const QString& text, int width) const;
    void place(int width);
    int placedWidth_ = -1;
    std::vector<Row> rows_;
    QStringList texts_;
    int height_ = 0;
};

class ScriptDiffs : public QWidget {
    Q_OBJECT
public:
    explicit ScriptDiffs(const std::vector<core::RunChanges::Script>& scripts, QWidget* parent = nullptr);
    // Lines of context kept around each change.
    static constexpr int context = 2;
};

// A text cut to at most two lines (the last ending in "…"), the whole text in its tooltip.
class TwoLineText : public QWidget {
    Q_OBJECT
public:
    explicit TwoLineText(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines shown at this width, the last one elided when the text goes on.
    QStringList shownLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class SettingDiffs : public QWidget {
    Q_OBJECT
public:
    SettingDiffs(const std::vector<core::RunChanges::Param>& params, const std::vector<core::RunChanges::Setting>& settings,
                 QWidget* parent = nullptr);
};

}  // namespace qm::app
