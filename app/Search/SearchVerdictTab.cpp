/*
 * Builds two pages about a finished search from one shared, read-only folder. The verdict page is
 * assembled once, top to bottom, in its constructor; the longer constructor delegates to the
 * shorter one and then edits the finished column, so it depends on the layout and the closing
 * stretch left there. The stability page keeps its two axes as state: a picker or a caller changes
 * them, and rebuild() throws the drawn content away and makes it anew from the folder. Member
 * pointers that stay null tell callers which parts the search gave no data for.
 */
#include "app/Design/AccessibleElement.h"
#include "app/Search/SearchVerdictTab.h"

#include <QEvent>
#include <QLocale>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/InfoButton.h"
#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "app/Search/BestSetting.h"
#include "app/Search/FitnessLine.h"
#include "app/Search/LuckMapView.h"
#include "app/Search/StabilityHeatmap.h"
#include "app/Search/VerdictMeters.h"
#include "app/Search/VerdictPieces.h"
#include "app/Results/ResultSection.h"
#include "app/Results/SideBySide.h"
#include "core/records/LuckVerdict.h"
#include "app/Results/LateStartCallout.h"
#include "kit/Search/Neighbourhood.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/StabilityText.h"

namespace qm::app {

namespace {

// Text in the secondary colour of whatever palette its surroundings have now, light or dark.
class SearchSecondaryText : public CappedText {
public:
    using CappedText::CappedText;

protected:
    // Labels here are often made without a parent and placed later, so a change of parent matters
    // as much as a change of palette.
    void changeEvent(QEvent* e) override {
        CappedText::changeEvent(e);
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) follow();
    }
    void showEvent(QShowEvent* e) override {
        // Before the base class, so the label already has the right colour when it is first
        // painted.
        follow();
        CappedText::showEvent(e);
    }

private:
    // The parent's palette is asked because this label's own text colour has been replaced after
    // the first call and is no longer a base to derive from.
    void follow() {
        const QPalette& around = parentWidget() ? parentWidget()->palette() : palette();
        const QColor ink = Palette::secondary(around);
        // setPalette() below sends another palette change, which leads back here; stopping when
        // the colour already matches ends that loop.
        if (palette().color(QPalette::WindowText) == ink) return;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        setPalette(p);
    }
};

// The parent may be null when the label is handed to a layout or section afterwards.
QLabel* verdictText(const std::string& text, TextStyle style, bool secondary, QWidget* parent) {
    QLabel* l = secondary ? new SearchSecondaryText(QString::fromStdString(text), parent) : new CappedText(QString::fromStdString(text), parent);
    l->setWordWrap(true);
    l->setFont(Fonts::style(style));
    // Keeps long text to a readable measure; a caller that wants the full width raises it, as the
    // stability page does for its subtitle.
    l->setMaximumWidth(720);
    return l;
}

QLabel* verdictHeading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::sectionTitle());
    return l;
}

}  // namespace

// Fills the column in reading order and ends it with a stretch. The other constructor relies on
// that stretch being the last item.
SearchVerdictTab::SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)) {
    const auto& f = *folder_;
    const QPalette pal = palette();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->setContentsMargins(24, 20, 24, 20);
    // A search whose runs started late says so first.
    if ((late_ = LateStartCallout::make(f.warnings, true, {}))) column->addWidget(late_);
    const auto verdict = core::luckVerdictOf(f.luck);
    const auto title = core::luckVerdictTitle(verdict);
    QFont headline = Fonts::style(TextStyle::headline);
    headline.setPointSizeF(headline.pointSizeF() * 1.25);
    // The title is passed with its length, so it need not end in a null character.
    auto* label = verdictHeadline(QString::fromUtf8(title.data(), qsizetype(title.size())), verdict, headline);
    // The verdict with the rule it follows behind an info button, as the section's accessory.
    auto* accessory = new QWidget;
    auto* accessoryRow = new QHBoxLayout(accessory);
    accessoryRow->setContentsMargins(0, 0, 0, 0);
    accessoryRow->setSpacing(8);
    accessoryRow->addWidget(new InfoButton(QStringLiteral(
        "Probably not luck: Deflated Sharpe at least 95% and PBO at most 20%. Probably luck: Deflated Sharpe under 50% "
        "or PBO at least 50%. In between, the numbers can\u2019t tell.")));
    accessoryRow->addWidget(label);

    // The map of both statistics, the bar of the one reported, or the findings alone.
    const auto findings = kit::SearchCopy::findings(f);
    // The two statistics are reported independently, and which are present picks the display: both
    // give the map, one alone gives a bar, neither gives text.
    const std::optional<double> dsr = f.luck.deflatedSharpe ? std::optional(f.luck.deflatedSharpe->dsr) : std::nullopt;
    const std::optional<double> pbo = f.luck.overfitting ? std::optional(f.luck.overfitting->pbo) : std::nullopt;
    // Whichever of the three is built ends up here, while luckMap_ and luckBar_ record which it
    // was; both stay null for the text.
    QWidget* map = nullptr;
    if (dsr && pbo) {
        map = luckMap_ = new LuckMapView(*dsr, *pbo, verdict, findings);
    } else if (dsr || pbo) {
        map = luckBar_ = dsr ? new LuckBar(kit::LuckBarLayout::Statistic::deflatedSharpe, *dsr, findings)
                             : new LuckBar(kit::LuckBarLayout::Statistic::pbo, *pbo, findings);
    } else {
        std::string joined;
        // Joined with single spaces and none in front: "A." and "B." become "A. B.".
        for (const auto& s : findings) joined += (joined.empty() ? "" : " ") + s;
        map = verdictText(joined, TextStyle::callout, true, nullptr);
    }
    // The map is a chart of its own width, the bar a meter of its own (at most 360 wide).
    if (luckMap_) luckMap_->setMaximumWidth(420);

    auto* content = new QWidget;
    // With no axes searched, make() is not called at all. A missing grid, for that or another
    // reason, leaves the first display alone in the section.
    const auto [x, y] = kit::StabilityText::initialAxes(f);
    const auto grid = f.spec.space.empty() ? std::nullopt : kit::StabilityGrid::make(f, x, y);
    if (grid) {
        // Beside each other from the map's 380 and the panel's 240 points with 24 between, sharing
        // any more width equally, so a wide page leaves no empty strip beside them.
        auto* sides = new QVBoxLayout(content);
        sides->setContentsMargins(0, 0, 0, 0);
        sides->addWidget(new VerdictMeters(map, neighboursPanel(*grid), VerdictMeters::Room{380, 240, 24}, content));
    } else {
        auto* only = new QVBoxLayout(content);
        only->setContentsMargins(0, 0, 0, 0);
        // Wrapping text takes the width it is given (held to its own maximum, at the leading edge),
        // so it is drawn at the width its height was measured for; aligned, the layout would narrow
        // it to its preferred width and cut the lines that no longer fit.
        if (luckMap_ || luckBar_)
            only->addWidget(map, 0, Qt::AlignLeft);
        else
            only->addWidget(map);
    }
    column->addWidget(resultSection(QStringLiteral("Is this result luck?"), QString::fromStdString(kit::SearchCopy::judged(f)),
                                    accessory, content, pal));

    // The comparison with the benchmark, when the engine made one or says why it could not.
    if (const auto bench = kit::SearchCopy::benchmarkSection(f.luck)) {
        // A section without a reality check must carry its reason in skipped, which is
        // dereferenced unchecked below.
        QWidget* body = nullptr;
        if (f.luck.realityCheck)
            body = reality_ = new RealityCheckSection(*f.luck.realityCheck);
        else
            body = verdictText(*bench->skipped, TextStyle::body, true, nullptr);
        column->addWidget(resultSection(QString::fromStdString(bench->title), QString::fromStdString(bench->subtitle), nullptr,
                                        body, pal));
    }
    column->addStretch();
}

// Builds the small map with its caption, the neighbours' retention when there is one, and the
// legend. The panel is returned without a parent, for the caller to place, and neighbours_ is set
// on the way.
QWidget* SearchVerdictTab::neighboursPanel(const kit::StabilityGrid& grid) {
    const auto& f = *folder_;
    const QPalette pal = palette();
    auto* panel = new QWidget;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const std::string fitness = kit::SearchCopy::fitnessTitle(f.spec.fitness);
    // An empty held list means the map's axes are all the axes there are, so each setting appears;
    // otherwise the caption says that the remaining axes are fixed at the best setting's values.
    col->addWidget(verdictText(grid.held.empty() ? "Every setting, by " + fitness
                                                 : "By " + fitness + ", the others held at the best\u2019s",
                               TextStyle::caption, true, panel));
    auto* heat = new StabilityHeatmap(grid, f, true, panel);
    heat->setMaximumWidth(300);
    col->addWidget(heat, 0, Qt::AlignLeft);
    if (const auto n = kit::Neighbourhood::of(f)) {
        neighbours_ = new NeighboursKeep(*n, kit::SearchCopy::neighbourhoodLine(*n, f), panel);
        col->addWidget(neighbours_, 0, Qt::AlignLeft);
    }
    // The legend of the outlines: the best cell, and the cells next to it. The map's cells say
    // which is which, so assistive technology passes the legend over.
    auto* legendRow = new AccessibleHidden(panel);
    legendRow->setObjectName(QStringLiteral("outlineLegend"));
    auto* legend = new QHBoxLayout(legendRow);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(12);
    // The opacities 1.0 and 0.5 and the pen of 1.5 are the ones the compact heatmap outlines its
    // cells with, so a change in one place needs the other.
    for (const auto& [name, opacity] : {std::pair{"best", 1.0}, std::pair{"next to it", 0.5}}) {
        // Allocated in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 20
        // by 20 pixels and the coordinates below still run from 0 to 10.
        QPixmap key(QSize(10, 10) * devicePixelRatioF());
        key.setDevicePixelRatio(devicePixelRatioF());
        key.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished before the pixmap is
            // given to a label.
            QPainter p(&key);
            p.setRenderHint(QPainter::Antialiasing);
            // A sample from the positive side of the scale that runs from −1 to 1; first is the
            // fill, second the ink for text on it.
            p.setBrush(Palette::diverging(0.6, Palette::isDark(pal)).first);
            p.setPen(QPen(Palette::withAlpha(Palette::primary(pal), opacity), 1.5));
            // Inset by half the pen, so the stroke just reaches the pixmap's edge: 0.75 − 0.75 = 0
            // and 9.25 + 0.75 = 10.
            p.drawRoundedRect(QRectF(0.75, 0.75, 8.5, 8.5), 2, 2);
        }
        auto* icon = new QLabel(legendRow);
        icon->setPixmap(key);
        legend->addWidget(icon);
        auto* text = verdictText(name, TextStyle::caption2, true, legendRow);
        text->setWordWrap(false);
        legend->addWidget(text);
        legend->addSpacing(4);
    }
    legend->addStretch(1);
    col->addWidget(legendRow);
    col->addStretch(1);
    return panel;
}

// The delegated constructor has run completely before this body starts, so folder_, the column and
// late_ are ready to be changed.
SearchVerdictTab::SearchVerdictTab(std::shared_ptr<const core::SearchFolder> folder, kit::SearchEntry entry,
                                   kit::StudyActions& project, QWidget* parent)
    : SearchVerdictTab(folder, parent) {
    // Holds because the delegated constructor installs a QVBoxLayout; another layout type there
    // would break this cast.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // With the project behind it, the late-start callout can move the run period's start.
    if (late_)
        if (const auto settings = project.runSettings()) {
            // Built from the same warnings as the callout it replaces, now with the run settings
            // it can act on. Without settings the first callout stays.
            auto* moving = LateStartCallout::make(folder_->warnings, true,
                                                  LateStartCallout::Settings::of(settings->contents, settings->params,
                                                                                 project.runPanel()));
            // replaceWidget() puts the new callout in the old one's place and returns the old
            // layout item, which the caller must delete. The old widget is not deleted with it, so
            // it is hidden at once and destroyed later.
            delete column->replaceWidget(late_, moving);
            late_->hide();
            late_->deleteLater();
            late_ = moving;
        }
    // takeAt() passes ownership of the item to the caller. Replacing the callout leaves the item
    // count as it was, so the last item is still the stretch.
    delete column->takeAt(column->count() - 1);  // the closing stretch goes after the new sections
    const QPalette pal = palette();
    // Null when the search has no best trial; the section is then left out and best_ stays null.
    if (const core::TrialRow* best = folder_->best()) {
        best_ = new BestSetting(folder_, *best, entry, project);
        // Trials are numbered from zero inside and from one on screen: trial 41 among 200 reads
        // "Trial 42 of 200".
        column->addWidget(resultSection(QStringLiteral("The best setting"),
                                        QStringLiteral("Trial %1 of %2")
                                            .arg(QLocale().toString(qlonglong(best->trial + 1)),
                                                 QLocale().toString(qlonglong(folder_->trials.size()))),
                                        nullptr, best_, pal));
    }
    evidence_ = new Evidence(folder_, entry, project);
    column->addWidget(resultSection(QStringLiteral("How it was judged"), QStringLiteral("Every input to the two statistics"),
                                    nullptr, evidence_, pal));
    column->addStretch();
}

// Starts from the suggested axes, builds the fixed parts (title, pickers, subtitle) once, and
// leaves the changing part to rebuild().
StabilityTab::StabilityTab(std::shared_ptr<const core::SearchFolder> folder, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)) {
    std::tie(x_, y_) = kit::StabilityText::initialAxes(*folder_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    QLabel* heading = verdictHeading("Parameter stability", this);
    // With fewer than two axes there is nothing to choose: both picker pointers stay null, which
    // rebuildPickers() checks for.
    if (folder_->spec.space.size() >= 2) {
        // The pickers stand at the right of the title, or under it where the page is too narrow
        // for both on one line.
        auto* pickers = new QWidget(this);
        auto* row = new QHBoxLayout(pickers);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        acrossPicker_ = new QComboBox(pickers);
        downPicker_ = new QComboBox(pickers);
        // Items show the label but carry the axis's raw name as data; choices and lookups go by
        // the name. The down picker is filled in rebuildPickers(), since its items depend on the
        // axis across.
        for (const auto& a : folder_->spec.space) acrossPicker_->addItem(QString::fromStdString(folder_->label(a.name)), QString::fromStdString(a.name));
        row->addWidget(new QLabel("Across", pickers));
        row->addWidget(acrossPicker_);
        row->addWidget(new QLabel("Down", pickers));
        row->addWidget(downPicker_);
        // activated comes only from the user's choice, so the index changes made in
        // rebuildPickers() do not call back into the choosers.
        connect(acrossPicker_, &QComboBox::activated, this,
                [this](int i) { chooseAcross(acrossPicker_->itemData(i).toString().toStdString()); });
        connect(downPicker_, &QComboBox::activated, this, [this](int i) {
            // Copied out before chooseDown() runs, because that clears and refills this very
            // picker. The empty name belongs to "None" and becomes no axis.
            const QString name = downPicker_->itemData(i).toString();
            chooseDown(name.isEmpty() ? std::nullopt : std::optional<std::string>(name.toStdString()));
        });
        // Filled now so that the size hints measured below count the down picker's items; the
        // rebuild() at the end fills it again.
        rebuildPickers();
        // As tall as the pickers and centred, so that the title lines up with them when both share
        // a line.
        heading->setMinimumHeight(pickers->sizeHint().height());
        heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* head = new SideBySide(heading->sizeHint().width(), pickers->sizeHint().width(), 12);
        head->addWidget(heading);
        head->addWidget(pickers);
        column->addLayout(head);
    } else {
        column->addWidget(heading);
    }
    subtitle_ = verdictText("", TextStyle::subheadline, true, this);
    subtitle_->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(subtitle_);
    content_ = new QWidget(this);
    // Installed on content_ by its constructor. rebuild() empties only this layout, so the title,
    // pickers and subtitle survive it.
    new QVBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_);
    column->addStretch();
    rebuild();
}

void StabilityTab::chooseAcross(const std::string& x) {
    // The down axis is settled against the new across axis while the old pair is still known. It
    // must not stay equal to x, since the down picker does not offer the axis across.
    y_ = kit::StabilityText::downAfterAcross(*folder_, x, y_);
    x_ = x;
    rebuild();
}

// Stored as given, so a caller passes an axis other than the one across, or none.
void StabilityTab::chooseDown(const std::optional<std::string>& y) {
    y_ = y;
    rebuild();
}

void StabilityTab::rebuildPickers() {
    if (!acrossPicker_) return;
    const auto& f = *folder_;
    acrossPicker_->setCurrentIndex(acrossPicker_->findData(QString::fromStdString(x_)));
    // Refilled each time because the axis across is left out: with axes a, b and c and a across,
    // the items are None, b and c.
    downPicker_->clear();
    downPicker_->addItem("None", QString());
    for (const auto& a : f.spec.space)
        if (a.name != x_) downPicker_->addItem(QString::fromStdString(f.label(a.name)), QString::fromStdString(a.name));
    // No down axis selects item 0, which is "None".
    downPicker_->setCurrentIndex(y_ ? downPicker_->findData(QString::fromStdString(*y_)) : 0);
}

// Every change of axis ends here: grid, subtitle and pickers first, then the content. Nothing of
// the previous content is reused.
void StabilityTab::rebuild() {
    const auto& f = *folder_;
    const auto grid = kit::StabilityGrid::make(f, x_, y_);
    subtitle_->setText(QString::fromStdString(kit::StabilityText::subtitle(grid, f)));
    rebuildPickers();
    auto* layout = content_->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted. Deleting at
    // once is possible because the pickers whose signals lead here are outside content_.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The subtitle and pickers are already up to date at this point, so another axis can be chosen
    // from this state too.
    if (!grid) {
        layout->addWidget(new Unavailable(QStringLiteral("square.grid.3x3"), QStringLiteral("No Best Setting"),
                                          QStringLiteral("No trial of this search has a defined fitness."), content_));
        return;
    }
    layout->addWidget(new StabilityHeatmap(*grid, f, false, content_));
    // Only with a single axis: fitness is then one value per step and can be drawn as a line as
    // well.
    if (!grid->y) layout->addWidget(new FitnessLine(*grid, f, content_));
    if (const auto n = kit::Neighbourhood::of(f))
        layout->addWidget(verdictText(kit::SearchCopy::neighbourhoodLine(*n, f), TextStyle::callout, true, content_));
}

}  // namespace qm::app
