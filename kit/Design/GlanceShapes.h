#pragma once
// The geometry of the small glance graphics, computed without a screen: where a zone bar's names
// go, the bars of a spark area, the cells of a spark strip, a small histogram's bars, a share bar's
// filled width and a dot cloud's dots. Widths are W, heights H; spans and marks are fractions of W.
#include <QPointF>
#include <QRectF>
#include <optional>
#include <string>
#include <vector>

namespace qm::kit {

struct GlanceShapes {
    struct Span {
        double lower = 0, upper = 0;
    };

    // Zone bar.
    struct Zone {
        Span range;
        std::string name;
    };
    struct ZoneName {
        int index = 0;
        double x = 0;  // leading offset
        bool on = false;  // emphasised
        friend bool operator==(const ZoneName&, const ZoneName&) = default;
    };
    // A number's place on the zones' domain as a fraction (clamped); 0 when the domain is empty.
    static double zoneFraction(const std::vector<Zone>& zones, double v);
    // The zone whose name is emphasised: `held`, else the highest zone starting at or below `value`.
    static std::optional<int> currentZone(const std::vector<Zone>& zones, std::optional<double> value,
                                          std::optional<int> held);
    // The names that fit, current zone first, each dropped when within 6 pt of one placed before.
    static std::vector<ZoneName> zoneNames(const std::vector<Zone>& zones, std::optional<double> value,
                                           std::optional<int> held, double width);

    struct SparkBars {
        std::vector<QRectF> bars;
        std::optional<double> limitY;
    };
    static SparkBars sparkArea(const std::vector<std::optional<double>>& values, const std::vector<Span>& spans,
                               std::optional<double> top, std::optional<double> limit, double W, double H);

    struct StripCell {
        QRectF rect;
        std::optional<double> opacity;  // none for a gap, which is hatched
    };
    static std::vector<StripCell> sparkStrip(const std::vector<std::optional<double>>& shares,
                                             const std::vector<Span>& spans, double W, double H);

    struct HistogramBar {
        int bin = 0;
        QRectF rect;
    };
    static std::vector<HistogramBar> histogram(const std::vector<int64_t>& bins, double W, double H);

    // The filled part of a share bar.
    static double shareWidth(double fraction, double W);

    // The centres of a dot cloud's dots.
    static std::vector<QPointF> dotCloud(const std::vector<double>& values, Span domain, double dot, double W,
                                         double H);
};

}  // namespace qm::kit
