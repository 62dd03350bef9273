#pragma once
#include <QWidget>
#include <vector>

namespace qm::app {

// A series drawn as a line across its frame, in the gain colour when it ends at or above its start,
// the loss colour when below; on a selected row, in the selection's text colour.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(std::vector<double> values, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 11}; }
    // Whether the row it stands on is selected.
    void setOnSelection(bool selected);
    bool onSelection() const { return onSelection_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
    bool onSelection_ = false;
};

}  // namespace qm::app
