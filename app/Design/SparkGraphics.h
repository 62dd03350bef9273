#pragma once
// The small drawn graphics of the glance family, each sized by its caller and hidden from
// accessibility (the figure is said in words beside it): bars over spans (`SparkArea`), shares as
// opacity with hatched gaps (`SparkStrip`), a small histogram (`MiniHistogram`), a filled share
// (`ShareBar`) and values as stacked dots (`DotCloud`).
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "kit/Design/GlanceShapes.h"

namespace qm::app {

class SparkGraphic : public QWidget {
    Q_OBJECT
public:
    enum class Kind { area, strip, histogram, share, dots };
    using Span = kit::GlanceShapes::Span;

    static SparkGraphic* area(std::vector<std::optional<double>> values, std::vector<Span> spans,
                              std::optional<double> top, std::optional<double> limit, QColor tint);
    static SparkGraphic* strip(std::vector<std::optional<double>> shares, std::vector<Span> spans, QColor tint);
    // `tint` defaults to the accent at 0.8 for every bin.
    static SparkGraphic* histogram(std::vector<int64_t> bins, std::optional<Span> highlight, std::vector<double> marks,
                                   std::function<QColor(int)> tint = {});
    static SparkGraphic* share(double fraction, QColor tint);
    static SparkGraphic* dots(std::vector<double> values, Span domain, QColor tint, double dot);

    Kind kind() const { return kind_; }
    QSize sizeHint() const override { return QSize(120, kind_ == Kind::share ? 6 : 20); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit SparkGraphic(Kind kind);
    Kind kind_;
    std::vector<std::optional<double>> values_;
    std::vector<Span> spans_;
    std::optional<double> top_, limit_;
    std::vector<int64_t> bins_;
    std::optional<Span> highlight_;
    std::vector<double> marks_, points_;
    std::function<QColor(int)> binTint_;
    QPalette madeIn_;  // the palette its tints were given in
    Span domain_;
    double fraction_ = 0, dot_ = 4;
    QColor tint_;
};

}  // namespace qm::app
