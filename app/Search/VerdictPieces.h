#pragma once
// The smaller views of a search's verdict tab: the verdict's headline with its symbol, the luck
// bar shown when the search reported only one of its two statistics, the comparison with the
// benchmark, and the box that places the neighbours' retention on its three zones.
#include <QWidget>
#include <string>
#include <vector>

#include "app/Design/AccessibleElement.h"
#include "core/records/LuckVerdict.h"
#include "core/results/RealityCheck.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Search/LuckBarLayout.h"
#include "kit/Search/Neighbourhood.h"

namespace qm::app {

class NoticeBar;
class ZoneBar;

// The band over each tab of a search or walk-forward made on other data than the project has open:
// information when the data was only updated since, a warning when it differs or the lockbox moved.
NoticeBar* searchDataBanner(const kit::DataMismatch& mismatch, QWidget* parent = nullptr);

// The colour of a luck verdict's symbols, dots and bars, and the ink of its words (the secondary
// colour where the search had too few trials to tell).
QColor verdictTint(core::LuckVerdict v, const QPalette& p);
QColor verdictInk(core::LuckVerdict v, const QPalette& p);

// A verdict's title in its ink beside its symbol, read as one header element.
AccessibleElement* verdictHeadline(const QString& title, core::LuckVerdict look, const QFont& font, QWidget* parent = nullptr);

// One statistic on a bar of the verdicts' zones, its name and value above: a meter at most
// `mostWidth` wide, however wide its section, and as wide as that where the section has the room.
class LuckBar : public AccessibleElement {
    Q_OBJECT
public:
    static constexpr int mostWidth = 360;
    LuckBar(kit::LuckBarLayout::Statistic statistic, double value, const std::vector<std::string>& findings,
            QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const kit::LuckBarLayout& layout() const { return layout_; }
    ZoneBar* bar() const { return bar_; }

private:
    kit::LuckBarLayout layout_;
    ZoneBar* bar_ = nullptr;
};

// The best setting against the benchmark: the verdict, three figures and the explanation.
class RealityCheckSection : public QWidget {
    Q_OBJECT
public:
    explicit RealityCheckSection(const core::RealityCheck& check, QWidget* parent = nullptr);
};

// "Neighbours keep 85%" over a bar of the spike, uneven and plateau zones, at most as wide as the
// heatmap above it (`mostWidth`).
class NeighboursKeep : public AccessibleElement {
    Q_OBJECT
public:
    static constexpr int mostWidth = 300;
    NeighboursKeep(const kit::Neighbourhood& n, const std::string& line, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    ZoneBar* bar() const { return bar_; }
    // The zone marked: 0 spike, 1 uneven, 2 plateau.
    int marked() const { return marked_; }

private:
    ZoneBar* bar_ = nullptr;
    int marked_ = 1;
};

}  // namespace qm::app
