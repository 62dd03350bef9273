#pragma once
// The "Note" row of a run's inspector: the user's own words on why the run was made. A written
// note reads as wrapped text until clicked; the field saves into the run's marks 0.6 seconds after
// typing stops, when it loses focus, and when it goes away.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include "kit/History/RunNoteDraft.h"

namespace qm::app {

class RunNoteEdit;

class RunNoteField : public QWidget {
    Q_OBJECT
public:
    static constexpr int saveDelayMs = 600;
    static constexpr int maxLines = 6;

    RunNoteField(const kit::RunEntry& run, kit::RunsViewState& runsView, QWidget* parent = nullptr);
    ~RunNoteField() override;

    const kit::RunNoteDraft& draft() const { return draft_; }
    QPlainTextEdit* editor() const;
    QLabel* plainText() const { return plain_; }
    // Whether a delayed save is waiting.
    bool savePending() const { return timer_.isActive(); }

    // Writes the edited text now (see RunNoteDraft::save).
    void save();

    // One line of text: the inspector sets its row's label on the first line, whatever the height.
    QSize sizeHint() const override;
    // As narrow as a few letters: the note wraps to whatever width its column has.
    QSize minimumSizeHint() const override;
    // From one line to six of the edited text, or the written note wrapped at that width.
    int noteHeight(int width) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The field lies inside the outline drawn around it; the plain text takes the whole row.
    void place();
    void textEdited();
    void storedChanged();
    void focusChanged(bool focused);
    void updateShown();
    void fitHeight();
    int lastHeight_ = 0;

    kit::RunNoteDraft draft_;
    RunNoteEdit* edit_ = nullptr;
    QLabel* plain_ = nullptr;
    QTimer timer_;
    bool settingText_ = false;
};

}  // namespace qm::app
