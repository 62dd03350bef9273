#pragma once
// A row of joined buttons choosing one of a few titles: the chosen one filled with the accent,
// the others plain, each an equal share of the width when the row is stretched. In a column too
// narrow for it the segments give up some of the room either side of their titles, never the titles.
#include <QStringList>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace qm::app {

class ChoiceButtons;

class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    // `pick` is called with a segment's index when another segment than the one shown as chosen
    // becomes checked (by a click, a key or assistive technology); that segment is then the chosen one (the owner may show another with
    // `setChosen`, say when it refuses the choice).
    SegmentedChoice(const QStringList& titles, int chosen, std::function<void(int)> pick, bool stretch = false,
                    QWidget* parent = nullptr);
    int chosen() const { return chosen_; }
    // Chooses a segment as a click does: shows it chosen and calls `pick`, unless it already is.
    void click(int index);
    // Shows `index` as the chosen segment without calling `pick`.
    void setChosen(int index);
    // The segments read as page tabs of a tab list named `name` (when they switch pages).
    void readAsPageTabs(const QString& name);
    QAbstractButton* segment(int index) const;

    // The titles with their full room beside them, however narrow the row was last laid out.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int fullPadding = 10;
    static constexpr int leastPadding = 4;
    // The titles' widths and the borders: the segments' width without the room beside the titles.
    int titlesWidth() const;
    void restyle();
    int padding_ = fullPadding;
    int chosen_;
    std::function<void(int)> pick_;
    ChoiceButtons* group_;
    QList<QWidget*> buttons_;
};

}  // namespace qm::app
