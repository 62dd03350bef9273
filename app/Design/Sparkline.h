#pragma once
#include <QWidget>
#include <vector>

namespace qm::app {

// A series drawn as a line across its frame, in the gain colour when it ends at or above its start.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    explicit Sparkline(std::vector<double> values, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 11}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
};

}  // namespace qm::app
