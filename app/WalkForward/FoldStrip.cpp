/*
 * Paints two views of a walk-forward result from a folder the widgets hold by reference, so the
 * folder must outlive them. In the strip, cell rectangles come from fold shares and the present
 * width, and painting, tooltips and accessible parts all start from those rectangles, matching a
 * cell to its fold by index. Texts are measured against their cell first and left out when too
 * wide. The bars compare mean fitness in and out of sample, with one test deciding both the
 * widget's height and whether anything is drawn below the header line.
 */
#include "app/WalkForward/FoldStrip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/SearchStyle.h"
#include "kit/Search/WalkForwardText.h"

namespace qm::app {

namespace {

QString stripText(const std::string& s) { return QString::fromStdString(s); }

QFont stripSettingFont() {
    QFont f = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont stripSmallFont() { return Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))); }

// The text when it fits the width, else nothing: a cell drops what it has no room for.
QString fittedOrNothing(const QString& text, const QFont& font, double width) {
    // A text exactly as wide as the room stays. A negative room, as in a very narrow cell, always
    // gives an empty text.
    return QFontMetricsF(font).horizontalAdvance(text) <= width ? text : QString();
}

constexpr double barHeight = 22, cellGap = 2, cellPadding = 1;

}  // namespace

// The shares are worked out once here, while the pixel cells are derived again from them at each
// call. There must be no more shares than folds, since cell i is read as fold i.
FoldStrip::FoldStrip(const core::WalkForwardFolder& folder, std::map<std::string, int> bySetting, QWidget* parent)
    : QWidget(parent), folder_(folder), slots_(std::move(bySetting)), shares_(kit::FoldText::shares(folder)) {
    setFixedHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Folds"));
}

std::vector<QRectF> FoldStrip::cells() const {
    std::vector<QRectF> out;
    double x = 0;
    for (double share : shares_) {
        // Each cell starts where the last one ended: at width 480, shares of 0.25 and 0.75 give 0
        // to 120 and 120 to 480. A negative share becomes an empty cell rather than moving x back.
        const double w = std::max(0.0, double(width()) * share);
        out.emplace_back(x, 0, w, height());
        x += w;
    }
    return out;
}

QString FoldStrip::helpAt(QPointF at) const {
    const auto rects = cells();
    // The first match wins, so a point on the edge two cells share belongs to the left one. Cells
    // without width are passed over.
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].width() > 0 && rects[i].contains(at)) return stripText(kit::FoldText::help(folder_.folds[i], folder_));
    return {};
}

void FoldStrip::describe() {
    // Each fold's cell, named as its tooltip reads.
    std::vector<AccessibleParts::Part> parts;
    // Cells without width keep their entry here, so part i stays fold i. The rectangles are
    // rounded outward to whole pixels, so neighbours may overlap slightly.
    const auto rects = cells();
    for (size_t i = 0; i < rects.size(); ++i)
        parts.push_back({rects[i].toAlignedRect(), stripText(kit::FoldText::help(folder_.folds[i], folder_))});
    parts_.set(parts);
}

std::vector<FoldStrip::Shown> FoldStrip::shown() const {
    std::vector<Shown> out;
    const auto rects = cells();
    for (size_t i = 0; i < rects.size(); ++i) {
        const auto& fold = folder_.folds[i];
        // The setting gets 4 pixels less than the other two texts, keeping it off the bar's
        // rounded ends: a cell 60 wide leaves 58 for the return and date, and 54 for the setting.
        const double inner = rects[i].width() - 2 * cellPadding;
        out.push_back({fittedOrNothing(stripText(kit::FoldText::setting(fold, folder_)), stripSettingFont(), inner - 4),
                       fittedOrNothing(stripText(kit::Format::signedPercent(fold.outOfSampleReturn, 1)), stripSmallFont(), inner),
                       fittedOrNothing(stripText(kit::FoldText::start(fold, folder_)), stripSmallFont(), inner)});
    }
    return out;
}

void FoldStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(palette());
    // Both lists are built from the same width, so one index serves the cell, its texts and its
    // fold.
    const auto rects = cells();
    const auto texts = shown();
    const double small = QFontMetricsF(stripSmallFont()).height();
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRectF cell = rects[i].adjusted(cellPadding, 0, -cellPadding, 0);
        // A cell no wider than its two paddings, 2 pixels in all, has nothing left to paint.
        if (cell.width() <= 0) continue;
        const auto& fold = folder_.folds[i];
        // Looked up by the full setting text, not the fitted one, so a bar keeps its colour when
        // its text was dropped.
        auto slot = slots_.find(kit::FoldText::setting(fold, folder_));
        // A setting absent from the map takes slot 1. Slots wrap after eight, so slot 9 is painted
        // as slot 1.
        const int index = (slot == slots_.end() ? 1 : slot->second) % 8;
        const QRectF bar(cell.left(), 0, cell.width(), barHeight);
        QPainterPath shape;
        shape.addRoundedRect(bar, 4, 4);
        p.fillPath(shape, Palette::series(index, palette()));
        if (!texts[i].setting.isEmpty()) {
            p.setFont(stripSettingFont());
            p.setPen(Palette::seriesInk(index, dark));
            p.drawText(bar, Qt::AlignCenter, texts[i].setting);
        }
        p.setFont(stripSmallFont());
        const double retTop = barHeight + cellGap;
        if (!texts[i].ret.isEmpty()) {
            // The return is tested for a value before it is read. Zero is not a loss.
            const bool lost = fold.outOfSampleReturn && *fold.outOfSampleReturn < 0;
            p.setPen(lost ? Palette::lossInk(palette()) : Palette::gainInk(palette()));
            p.drawText(QRectF(cell.left(), retTop, cell.width(), small), Qt::AlignCenter, texts[i].ret);
        }
        if (!texts[i].date.isEmpty()) {
            p.setPen(Palette::secondary(palette()));
            // The rows stack from the top: bar 0 to 22, return from 24, then the date one small
            // line and a gap of 2 further down.
            p.drawText(QRectF(cell.left(), retTop + small + cellGap, cell.width(), small), Qt::AlignCenter, texts[i].date);
        }
    }
}

bool FoldStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = helpAt(help->pos());
        // Moving off the cells takes down a tooltip still showing from the last one.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    // The widget already has its new size when this event arrives, so the parts are rebuilt from
    // the new cells.
    if (e->type() == QEvent::Resize) describe();
    return QWidget::event(e);
}

// ---- Kept bars ----

KeptBars::KeptBars(const core::WalkForwardFolder& folder, std::optional<std::string> sentence, QWidget* parent)
    : QWidget(parent), folder_(folder) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is settled once, from the font and whether there are bars to draw.
    setFixedHeight(sizeHint().height());
    // A meter at most 340 wide on a wide page, unless its header needs more.
    setMaximumWidth(std::max(340, minimumSizeHint().width()));
    setToolTip(stripText(sentence.value_or("")));
    setAccessibleName(header() + QStringLiteral(" ") + percentText());
    setAccessibleDescription(stripText(sentence.value_or("")));
}

// The bars are the folds' means, not the joined out-of-sample trading's figures: the header says so.
QString KeptBars::header() const {
    return stripText(kit::SearchCopy::fitnessTitle(folder_.luck.fitness) + " kept out of sample, mean of folds");
}

QString KeptBars::percentText() const { return stripText(kit::Format::percent(folder_.luck.efficiency, 0)); }

bool KeptBars::hasBars() const {
    const auto& l = folder_.luck;
    // A ratio to the in-sample mean needs that mean above zero; otherwise only the header line is
    // shown.
    return l.meanInSampleFitness && l.meanOutOfSampleFitness && *l.meanInSampleFitness > 0;
}

double KeptBars::keptFill() const {
    const auto& l = folder_.luck;
    if (!hasBars()) return 0;
    // The folder's own efficiency comes first, the ratio of means only when it is absent: 0.5 out
    // over 2.0 in fills 0.25.
    const double kept = l.efficiency ? *l.efficiency : *l.meanOutOfSampleFitness / *l.meanInSampleFitness;
    // Tested before clamping because a NaN would pass through the clamp. A ratio of 1.5 fills the
    // whole track, and a negative one leaves it bare.
    return std::isfinite(kept) ? std::clamp(kept, 0.0, 1.0) : 0.0;
}

QSize KeptBars::sizeHint() const {
    const int head = int(QFontMetricsF(font()).height()) + 2;
    // Two rows of 12, each with a gap of 4 above it, matching the tops used in painting.
    return {320, hasBars() ? head + 4 + 12 + 4 + 12 : head};
}

QSize KeptBars::minimumSizeHint() const {
    QFont figures = Fonts::figures(font());
    figures.setWeight(QFont::DemiBold);
    // The percent is measured in the same semi-bold figures as it is painted in, and the 8 is the
    // gap painting keeps between the two texts.
    const double line = QFontMetricsF(font()).horizontalAdvance(header()) + 8 +
                        QFontMetricsF(figures).horizontalAdvance(percentText()) + 2;
    return {std::max(180, int(std::ceil(line))), sizeHint().height()};
}

void KeptBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF fm(font());
    const double head = fm.height() + 2;
    QFont figures = Fonts::figures(font());
    figures.setWeight(QFont::DemiBold);
    p.setFont(figures);
    p.setPen(palette().color(QPalette::WindowText));
    const QString percent = percentText();
    // Measured first, because the header is elided to the room the percent leaves.
    const double percentWidth = QFontMetricsF(figures).horizontalAdvance(percent);
    p.drawText(QRectF(width() - percentWidth - 1, 0, percentWidth + 1, head), Qt::AlignRight | Qt::AlignVCenter, percent);
    p.setFont(font());
    p.setPen(Palette::secondary(palette()));
    p.drawText(QRectF(0, 0, width() - percentWidth - 8, head), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(header(), Qt::ElideRight, width() - percentWidth - 8));
    if (!hasBars()) return;
    const auto& l = folder_.luck;
    const QFont labelFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2)));
    const QString inLabel = stripText(kit::SearchStyle::fitness(l.meanInSampleFitness, l.fitness) + " in");
    const QString outLabel = stripText(kit::SearchStyle::fitness(l.meanOutOfSampleFitness, l.fitness) + " out");
    // Both rows share one label width, so their tracks are equally long and can be compared.
    const double labelWidth = std::max({56.0, QFontMetricsF(labelFont).horizontalAdvance(inLabel),
                                        QFontMetricsF(labelFont).horizontalAdvance(outLabel)});
    const double barWidth = std::max(0.0, width() - labelWidth - 8);
    // Each row is 12 tall with a 6-high track centred in it. With a track of 256, a fill of 0.25
    // paints 64.
    auto row = [&](double top, double fill, const QString& label, const QColor& tint, const QColor& ink, bool tick) {
        const double mid = top + 6;
        QPainterPath track;
        track.addRoundedRect(QRectF(0, mid - 3, barWidth, 6), 3, 3);
        p.fillPath(track, Palette::quaternary(palette()));
        if (fill > 0) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, mid - 3, barWidth * fill, 6), 3, 3);
            p.fillPath(bar, tint);
        }
        // Marks half of the track, the point a kept fill of 0.5 reaches.
        if (tick) p.fillRect(QRectF(barWidth * 0.5, top, 1, 12), Palette::secondary(palette()));
        p.setFont(labelFont);
        p.setPen(ink);
        p.drawText(QRectF(barWidth + 8, top, labelWidth, 12), Qt::AlignLeft | Qt::AlignVCenter, label);
    };
    // The in-sample bar is always full: it is the measure the one below is read against.
    row(head + 4, 1.0, inLabel, Palette::benchmark(palette()), Palette::secondary(palette()), false);
    // Both means hold a value once hasBars has passed. A negative mean shows in the label's ink,
    // since a fill cannot go below zero.
    const bool lost = *l.meanOutOfSampleFitness < 0;
    row(head + 4 + 12 + 4, keptFill(), outLabel, Palette::accent(palette()),
        lost ? Palette::lossInk(palette()) : Palette::accentInk(palette()), true);
}

}  // namespace qm::app
