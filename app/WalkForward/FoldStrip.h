#pragma once
// Two small pictures of a walk-forward's verdict. The fold strip: one cell per fold, as wide as the
// share of the out-of-sample span the fold traded, with its winning setting on a bar coloured by
// setting, its out-of-sample return and its date; each cell's tooltip tells the fold's story, and
// assistive technology reads the same story as the cell's name.
// The kept bars: how much of the winners' in-sample fitness was kept out of sample.
#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "app/Design/AccessibleElement.h"
#include "core/study/WalkForwardFolder.h"

namespace qm::app {

class FoldStrip : public QWidget {
    Q_OBJECT
public:
    FoldStrip(const core::WalkForwardFolder& folder, std::map<std::string, int> bySetting, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {480, 54}; }
    QSize minimumSizeHint() const override { return {40, 54}; }
    // Each fold's cell at the present width, in file order.
    std::vector<QRectF> cells() const;
    // The tooltip at a point; empty outside every cell.
    QString helpAt(QPointF at) const;
    // The texts each cell shows at the present width (an empty text was dropped for want of room).
    struct Shown {
        QString setting, ret, date;
    };
    std::vector<Shown> shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void describe();

    const core::WalkForwardFolder& folder_;
    std::map<std::string, int> slots_;
    std::vector<double> shares_;
    AccessibleParts parts_{this};
};

class KeptBars : public QWidget {
    Q_OBJECT
public:
    KeptBars(const core::WalkForwardFolder& folder, std::optional<std::string> sentence, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // As wide as its header line (the name and the percent) needs, so the name is never cut.
    QSize minimumSizeHint() const override;
    // Whether the two bars are drawn, and the out-of-sample bar's fill (0 to 1).
    bool hasBars() const;
    double keptFill() const;
    QString header() const;
    QString percentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const core::WalkForwardFolder& folder_;
};

}  // namespace qm::app
