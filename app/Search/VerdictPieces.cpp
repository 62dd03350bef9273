/*
 * Builds the widgets that present a search's verdict, each from a finished result that its
 * constructor turns into labels, colours and a bar. A verdict value passes through three switches,
 * for its symbol, its tint and its ink, and the headline and the luck bar both draw on them, so
 * one verdict looks the same in both. The two bar widgets share one shape: a name and value row
 * above a ZoneBar, a capped width, and a longer text that serves both as tooltip and as accessible
 * description. Colours come from the palette at construction.
 */
#include "app/Search/VerdictPieces.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/ZoneBar.h"
#include "app/Results/ResultSection.h"
#include "kit/Design/Format.h"
#include "kit/Results/RealityVerdict.h"
#include "kit/Search/SearchCopy.h"

namespace qm::app {

// The caller has to place the banner: without a parent nothing owns it until a layout or widget
// takes it in. The two words handed to message() name the thing that was run and the remedy.
NoticeBar* searchDataBanner(const kit::DataMismatch& mismatch, QWidget* parent) {
    auto* banner = new NoticeBar(mismatch.isUpdate() ? kit::NoticeKind::info : kit::NoticeKind::warning,
                                 QString::fromStdString(mismatch.message("search", "Search again")), parent);
    banner->setObjectName(QStringLiteral("dataBanner"));
    return banner;
}

namespace {

QString pieceText(const std::string& s) { return QString::fromStdString(s); }

// An empty list gives an empty string, so a bar without findings has no tooltip.
QString pieceJoined(const std::vector<std::string>& lines) {
    QStringList parts;
    for (const auto& l : lines) parts << pieceText(l);
    return parts.join(' ');
}

// The switch has no default, so that a compiler can warn when a verdict is added without a symbol.
// notEnough leaves the switch and shares the final return with any value outside the enumeration.
const char* pieceSymbol(core::LuckVerdict v) {
    switch (v) {
        case core::LuckVerdict::probablyNotLuck: return "checkmark.seal.fill";
        case core::LuckVerdict::probablyLuck: return "exclamationmark.triangle.fill";
        case core::LuckVerdict::cantTell: return "questionmark.diamond.fill";
        case core::LuckVerdict::notEnough: break;
    }
    return "circle.dashed";
}

}  // namespace

// Keep the cases in step with verdictInk and pieceSymbol: the headline uses all three for one
// verdict, and each zone of the luck bar takes a tint and an ink.
QColor verdictTint(core::LuckVerdict v, const QPalette& p) {
    switch (v) {
        case core::LuckVerdict::probablyNotLuck: return Palette::gain(p);
        case core::LuckVerdict::probablyLuck: return Palette::loss(p);
        case core::LuckVerdict::cantTell: return Palette::warning(p);
        case core::LuckVerdict::notEnough: break;
    }
    return Palette::secondary(p);
}

// Words get the ink variants where symbols and bars get the plain tints; notEnough has the same
// secondary colour in both functions.
QColor verdictInk(core::LuckVerdict v, const QPalette& p) {
    switch (v) {
        case core::LuckVerdict::probablyNotLuck: return Palette::gainInk(p);
        case core::LuckVerdict::probablyLuck: return Palette::lossInk(p);
        case core::LuckVerdict::cantTell: return Palette::warningInk(p);
        case core::LuckVerdict::notEnough: break;
    }
    return Palette::secondary(p);
}

namespace {

// A row of a leading label, flexible space and a trailing figure, both on one baseline.
QHBoxLayout* pieceNameValue(const QString& name, const QString& value, const QPalette& pal) {
    // The row starts without a parent. The addLayout call in the caller hands it to the column,
    // which also gives the two labels their parent widget.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(resultLabel(name, Fonts::style(TextStyle::body), Palette::secondary(pal), false));
    row->addStretch(1);
    QFont figure = Fonts::figures(Fonts::style(TextStyle::body));
    figure.setWeight(QFont::DemiBold);
    row->addWidget(resultLabel(value, figure, Palette::primary(pal), false));
    return row;
}

}  // namespace

AccessibleElement* verdictHeadline(const QString& title, core::LuckVerdict look, const QFont& font, QWidget* parent) {
    auto* box = new AccessibleElement(AccessibleElement::Role::header, parent);
    box->setElementText(title);
    const QPalette pal = box->palette();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The symbol is as tall as a line in the caller's font, so it grows with the title.
    const int size = QFontMetrics(font).height();
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(pieceSymbol(look), verdictTint(look, pal), size, box->devicePixelRatioF()));
    row->addWidget(icon);
    auto* label = resultLabel(title, font, verdictInk(look, pal), false);
    label->setObjectName("verdictTitle");
    row->addWidget(label);
    // The spare width goes behind the title; without the stretch it would be spread over the
    // symbol and the words.
    row->addStretch(1);
    return box;
}

// layout_ is computed from the statistic and its value before the body runs, and the name, figure,
// spoken text, zones and marker are all read from it. The findings serve just the tooltip and the
// description.
LuckBar::LuckBar(kit::LuckBarLayout::Statistic statistic, double value, const std::vector<std::string>& findings,
                 QWidget* parent)
    : AccessibleElement(Role::group, parent), layout_(kit::LuckBarLayout::make(statistic, value)) {
    const QPalette pal = palette();
    const QString joined = pieceJoined(findings);
    setToolTip(joined);
    setElementText(pieceText(layout_.spoken()), joined);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addLayout(pieceNameValue(pieceText(layout_.name), pieceText(layout_.value), pal));
    std::vector<ZoneBar::Zone> zones;
    for (const auto& z : layout_.zones) {
        const auto title = core::luckVerdictTitle(z.verdict);
        // The title is copied by pointer and length, so it needs no terminating null.
        zones.push_back({z.lower, z.upper, QString::fromUtf8(title.data(), qsizetype(title.size())), verdictTint(z.verdict, pal),
                         verdictInk(z.verdict, pal)});
    }
    bar_ = new ZoneBar(std::move(zones), layout_.marker, layout_.held);
    col->addWidget(bar_);
    // The maximum stops a wide section from stretching the bar past 360, while sizeHint() asks for
    // that same width.
    setMaximumWidth(mostWidth);
}

QSize LuckBar::sizeHint() const { return {mostWidth, AccessibleElement::sizeHint().height()}; }

RealityCheckSection::RealityCheckSection(const core::RealityCheck& check, QWidget* parent) : QWidget(parent) {
    const QPalette pal = palette();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // Every verdict other than better is shown with the look of cantTell, so this section never
    // uses the loss colours.
    const bool better = kit::RealityVerdicts::of(check) == kit::RealityVerdict::better;
    QFont title = Fonts::style(TextStyle::title3);
    title.setWeight(QFont::DemiBold);
    col->addWidget(verdictHeadline(pieceText(kit::RealityVerdicts::title(check)),
                                   better ? core::LuckVerdict::probablyNotLuck : core::LuckVerdict::cantTell, title));
    // The three figures: names in the secondary colour, values lined up on their right edge.
    auto* figures = new QGridLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setHorizontalSpacing(24);
    figures->setVerticalSpacing(5);
    const QFont callout = Fonts::style(TextStyle::callout);
    int row = 0;
    for (const auto& f : kit::SearchCopy::realityFigures(check)) {
        auto* name = resultLabel(pieceText(f.label), callout, Palette::secondary(pal), false);
        auto* value = resultLabel(pieceText(f.value), Fonts::figures(callout), Palette::primary(pal), false);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        name->setToolTip(pieceText(f.help));
        // Name and value both carry the help, so it appears whichever of the two the pointer rests
        // on.
        value->setToolTip(pieceText(f.help));
        figures->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        figures->addWidget(value, row, 1, Qt::AlignRight | Qt::AlignVCenter);
        ++row;
    }
    // An empty third column takes the spare width, which keeps the values 24 pixels from the names
    // instead of at the far edge.
    figures->setColumnStretch(2, 1);
    col->addLayout(figures);
    auto* explanation = resultLabel(pieceText(kit::SearchCopy::realityExplanation(check)), Fonts::style(TextStyle::callout),
                                    Palette::secondary(pal), true, 720);
    explanation->setObjectName(QStringLiteral("explanation"));
    col->addWidget(explanation);
}

NeighboursKeep::NeighboursKeep(const kit::Neighbourhood& n, const std::string& line, QWidget* parent)
    : AccessibleElement(Role::group, parent) {
    const QPalette pal = palette();
    const QString percent = pieceText(kit::Format::percent(n.retention, 0));
    setElementText(QStringLiteral("Neighbours keep ") + percent, pieceText(line));
    setToolTip(pieceText(line));
    // The marked zone follows shape(), not the marker's place on the bar. The two agree as long as
    // shape() divides the retention where the zones below do, at 0.5 and 0.8.
    switch (n.shape()) {
        case kit::Neighbourhood::Shape::spike: marked_ = 0; break;
        case kit::Neighbourhood::Shape::uneven: marked_ = 1; break;
        case kit::Neighbourhood::Shape::plateau: marked_ = 2; break;
    }
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(4);
    col->addLayout(pieceNameValue(QStringLiteral("Neighbours keep"), percent, pal));
    // Neighbouring zones share their ends, so the bar has no gaps: a retention of 0.85 puts the
    // marker in the last zone, which runs from 0.8 to 1.0.
    bar_ = new ZoneBar({{0, 0.5, QStringLiteral("spike"), Palette::loss(pal), Palette::lossInk(pal)},
                        {0.5, 0.8, QStringLiteral("uneven"), Palette::secondary(pal), Palette::primary(pal)},
                        {0.8, 1.0, QStringLiteral("plateau"), Palette::gain(pal), Palette::gainInk(pal)}},
                       n.retention, marked_);
    col->addWidget(bar_);
    setMaximumWidth(mostWidth);
}

QSize NeighboursKeep::sizeHint() const { return {mostWidth, AccessibleElement::sizeHint().height()}; }

}  // namespace qm::app
