#pragma once
// A row of joined buttons choosing one of a few titles: the chosen one filled with the accent,
// the others plain, each an equal share of the width when the row is stretched.
#include <QStringList>
#include <QWidget>
#include <functional>

namespace qm::app {

class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    // `pick` is called with a segment's index when the user chooses another segment than the one
    // shown as chosen; that segment is then the chosen one (the owner may show another with
    // `setChosen`, say when it refuses the choice).
    SegmentedChoice(const QStringList& titles, int chosen, std::function<void(int)> pick, bool stretch = false,
                    QWidget* parent = nullptr);
    int chosen() const { return chosen_; }
    // Chooses a segment as a click does: shows it chosen and calls `pick`, unless it already is.
    void click(int index);
    // Shows `index` as the chosen segment without calling `pick`.
    void setChosen(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    int chosen_;
    std::function<void(int)> pick_;
    QList<QWidget*> buttons_;
};

}  // namespace qm::app
