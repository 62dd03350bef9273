// The search views on a study made by the real engine (`qlm search` of down_days_overtuned over its
// two params): the luck map and both heat map forms show the study's own trials, mark its best
// setting, and are drawn light and dark into the build's search-shots/ for a look.
#include <QAccessible>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>
#include <stdexcept>
#include <cstdlib>

#include "app/Design/Palette.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/TableStyle.h"
#include "app/Search/LuckMapView.h"
#include "app/Search/StabilityHeatmap.h"
#include "app/Search/TrialsTab.h"
#include "support/DrawnText.h"
#include "app/Search/SearchVerdictTab.h"
#include "app/Search/VerdictPieces.h"
#include "app/Search/FitnessLine.h"
#include "app/WalkForward/WalkForwardVerdictTab.h"
#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/Unavailable.h"
#include "app/Design/ZoneBar.h"
#include "kit/Design/DateText.h"
#include "kit/Results/RealityVerdict.h"
#include <QComboBox>
#include "kit/Run/RunPanelMemory.h"
#include "core/records/LuckVerdict.h"
#include "kit/Design/Format.h"
#include "kit/Search/LuckBarLayout.h"
#include "kit/Search/Neighbourhood.h"
#include "kit/Search/SearchCopy.h"
#include "kit/Search/StabilityText.h"
#include "app/Results/RunExports.h"
#include "app/Shell/ShellFixture.h"
#include "kit/Engine/EngineClient.h"
#include "support/TableLook.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::app;

namespace {

class EngineSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("search-views");
        const std::string qlm = QM_QLM_PATH;
        const std::string store = (dir_->path() / "store").string();
        folder_ = dir_->path() / "search";
        const std::string synth = qlm + " synth small '" + store + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(synth.c_str()), 0);
        // Measured against the store's market fund, as the sample project is.
        const std::string settings = test::writeMarketBenchmark(store, dir_->path() / "settings.json");
        const std::string search = qlm + " search '" + std::string(QM_SOURCE_DIR) +
                                   "/resources/examples/down_days_overtuned.qlm' --store '" + store +
                                   "' --vary streak=1:5:1 --vary hold=1:10:1 " + settings + " --threads 2 --out '" +
                                   folder_.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(search.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline test::ScratchDir* dir_ = nullptr;
    static inline std::filesystem::path folder_;
};

QPalette searchDarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(52, 52, 55));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    return p;
}

QLabel* searchSentence(const std::string& text, QWidget* parent) {
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setWordWrap(true);
    return l;
}

bool nearColour(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// A page of the views, as the verdict and stability tabs stack them, rendered at 1280 × 800.
QImage renderSearchPage(const core::SearchFolder& f, const QPalette& palette, const std::filesystem::path& png) {
    QWidget page;
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    page.resize(1280, 800);
    auto* column = new QVBoxLayout(&page);
    column->setSpacing(12);
    column->addWidget(searchSentence(kit::SearchCopy::judged(f), &page));
    if (f.luck.deflatedSharpe && f.luck.overfitting)
        column->addWidget(new LuckMapView(f.luck.deflatedSharpe->dsr, f.luck.overfitting->pbo, core::luckVerdictOf(f.luck),
                                          kit::SearchCopy::findings(f), &page));
    for (const auto& s : kit::SearchCopy::findings(f)) column->addWidget(searchSentence(s, &page));
    const auto [x, y] = kit::StabilityText::initialAxes(f);
    const auto grid = kit::StabilityGrid::make(f, x, y);
    if (grid) {
        column->addWidget(new StabilityHeatmap(*grid, f, true, &page));
        column->addWidget(searchSentence(kit::StabilityText::subtitle(grid, f), &page));
        column->addWidget(new StabilityHeatmap(*grid, f, false, &page));
    }
    if (const auto n = kit::Neighbourhood::of(f)) column->addWidget(searchSentence(kit::SearchCopy::neighbourhoodLine(*n, f), &page));
    column->addStretch();
    page.show();
    QApplication::processEvents();
    const QImage image = page.grab().toImage();
    std::filesystem::create_directories(png.parent_path());
    image.save(QString::fromStdString(png.string()));
    return image;
}

}  // namespace

// A search's report is asked of the engine with the search's own words and written where chosen.
TEST_F(EngineSearch, TheReportOfASearchIsWrittenWithItsOwnWords) {
    kit::EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((dir_->path() / "report.log").string()));
    QWidget window;
    RunExports::Panel asked;
    QString opened, alert;
    const QString chosen = QString::fromStdString((dir_->path() / "search.html").string());
    RunExports exports(
        &window, &client,
        [&](const RunExports::Panel& p) -> std::optional<QString> {
            asked = p;
            return chosen;
        },
        [](const QString&) {}, [&](const QString& f) { opened = f; },
        [&](const QString&, const QString& x) { alert = x; });
    exports.exportReport(kit::entryForFolder<kit::SearchEntry>(folder_));
    EXPECT_EQ(asked.title, "Export Report");
    EXPECT_EQ(asked.message, "The search on one page: is the result luck, with every input, the best setting and the "
                             "stability map.");
    EXPECT_FALSE(asked.proposed.isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return !opened.isEmpty() || !alert.isEmpty(); }, 120000));
    EXPECT_TRUE(alert.isEmpty()) << alert.toStdString();
    EXPECT_EQ(opened, chosen);
    EXPECT_GT(std::filesystem::file_size(dir_->path() / "search.html"), 1000u);
}

// A search whose script was renamed after it ran: its folder keeps the old name, and its report
// is titled by the script's name now.
TEST_F(EngineSearch, TheReportOfASearchNamesItsScriptByItsNameNow) {
    kit::EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((dir_->path() / "renamed.log").string()));
    QWidget window;
    QString opened, alert;
    const QString chosen = QString::fromStdString((dir_->path() / "renamed.html").string());
    RunExports exports(
        &window, &client, [&](const RunExports::Panel&) -> std::optional<QString> { return chosen; },
        [](const QString&) {}, [&](const QString& f) { opened = f; }, [&](const QString&, const QString& x) { alert = x; });
    const std::filesystem::path copy = dir_->path() / "searches" / "20240305-090700-old_name-0a1b";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(folder_, copy, std::filesystem::copy_options::recursive);
    kit::SearchEntry entry = kit::entryForFolder<kit::SearchEntry>(copy);
    ASSERT_TRUE(entry.created);
    entry.script = "new_name";  // as the project lists the search once its script is renamed
    exports.exportReport(entry);
    ASSERT_TRUE(test::spinUntil([&] { return !opened.isEmpty() || !alert.isEmpty(); }, 120000));
    ASSERT_TRUE(alert.isEmpty()) << alert.toStdString();
    std::ifstream in(dir_->path() / "renamed.html");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("<h1>new_name search</h1>"), std::string::npos);
    EXPECT_EQ(page.find("old_name"), std::string::npos);
}

TEST_F(EngineSearch, TheHeatmapShowsEveryTrialAndOutlinesTheBest) {
    const auto f = core::SearchFolder::read(folder_);
    ASSERT_EQ(f.trials.size(), 50u);
    ASSERT_TRUE(f.best());
    const auto grid = kit::StabilityGrid::make(f, "streak", std::string("hold"));
    ASSERT_TRUE(grid);
    StabilityHeatmap map(*grid, f, false);
    map.resize(900, map.sizeHint().height());
    EXPECT_EQ(map.title(), "Sharpe across streak and hold");
    // A full grid search fills every cell.
    size_t filled = 0;
    for (const auto& row : grid->cells) filled += size_t(std::count_if(row.begin(), row.end(), [](const auto& c) { return c.has_value(); }));
    EXPECT_EQ(filled, size_t(std::count_if(f.trials.begin(), f.trials.end(), [](const auto& t) { return t.fitness.has_value(); })));
    // Each cell is found where it is drawn, and the best one is outlined in the primary colour.
    for (size_t r = 0; r < grid->yValues.size(); ++r)
        for (size_t c = 0; c < grid->xValues.size(); ++c) {
            const auto at = map.cellAt(map.cellRect(r, c).center());
            ASSERT_TRUE(at);
            EXPECT_EQ(*at, (kit::StabilityGrid::Cell{r, c}));
        }
    ASSERT_TRUE(grid->best);
    EXPECT_EQ(grid->xValues[grid->best->column], f.best()->params.at("streak"));
    const QImage image = map.grab().toImage();
    const QRectF best = map.cellRect(grid->best->row, grid->best->column);
    const QColor edge = image.pixelColor(QPoint(int(best.center().x()), int(best.top() + 1)));
    EXPECT_TRUE(nearColour(edge, Palette::primary(map.palette()))) << edge.name().toStdString();
    // Another cell's edge carries its fill, not an outline.
    const size_t other = grid->best->column == 0 ? 1 : 0;
    const QRectF plain = map.cellRect(grid->best->row, other);
    EXPECT_FALSE(nearColour(image.pixelColor(QPoint(int(plain.center().x()), int(plain.top() + 1))), Palette::primary(map.palette())));
    // Each value is drawn at least as tall as figures at the least legible size.
    const QRect inside = plain.toAlignedRect().adjusted(3, 3, -3, -3);
    const QColor fill = test::groundOf(image, inside);
    EXPECT_GE(test::inkHeight(image, inside, fill), test::leastFigureHeight() - 0.5);
}

TEST_F(EngineSearch, TheHeatmapsCellsReadAsTheirTooltipsAndTheVerdictsLegendIsPassedOver) {
    const auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    const auto grid = kit::StabilityGrid::make(*f, "streak", std::string("hold"));
    ASSERT_TRUE(grid);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        StabilityHeatmap map(*grid, *f, compact);
        map.resize(compact ? map.sizeHint().width() : 900, map.sizeHint().height());
        map.show();
        QApplication::processEvents();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&map);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), map.title());
        ASSERT_EQ(size_t(read->childCount()), grid->yValues.size() * grid->xValues.size());
        // Row by row, each cell's element says what its tooltip says, where the cell is drawn.
        const size_t last = grid->xValues.size() - 1;
        for (auto [r, c] : {std::pair<size_t, size_t>{0, 0}, {0, last}, {grid->yValues.size() - 1, last}}) {
            QAccessibleInterface* cell = read->child(int(r * grid->xValues.size() + c));
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->text(QAccessible::Name), map.cellHelp(r, c).replace(QLatin1Char('\n'), QStringLiteral(", ")));
            EXPECT_FALSE(cell->text(QAccessible::Name).isEmpty());
            const QRect drawn = map.cellRect(r, c).toAlignedRect();
            EXPECT_EQ(cell->rect(), QRect(map.mapToGlobal(drawn.topLeft()), drawn.size()));
        }
    }
    // On the verdict tab the outlines' legend is there to see and passed over by a screen reader.
    SearchVerdictTab tab(f);
    tab.resize(1100, 900);
    auto* legend = tab.findChild<QWidget*>(QStringLiteral("outlineLegend"));
    ASSERT_NE(legend, nullptr);
    QStringList seen;
    for (auto* l : legend->findChildren<QLabel*>())
        if (!l->text().isEmpty()) seen << l->text();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("best"), QStringLiteral("next to it")}));
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(legend);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->state().invisible);
    EXPECT_EQ(hidden->childCount(), 0);
}

TEST_F(EngineSearch, TheLuckMapPutsTheDotInTheVerdictsColour) {
    const auto f = core::SearchFolder::read(folder_);
    ASSERT_TRUE(f.luck.deflatedSharpe);
    ASSERT_TRUE(f.luck.overfitting);
    const auto verdict = core::luckVerdictOf(f.luck);
    LuckMapView map(f.luck.deflatedSharpe->dsr, f.luck.overfitting->pbo, verdict, kit::SearchCopy::findings(f));
    map.resize(640, 240);
    EXPECT_EQ(map.accessibleName().toStdString(), "Luck map: " + std::string(core::luckVerdictTitle(verdict)));
    EXPECT_FALSE(map.toolTip().isEmpty());
    const QImage image = map.grab().toImage();
    const QPointF dot = map.toWidget(map.layout().dot);
    const QColor expected = verdict == core::LuckVerdict::probablyNotLuck ? Palette::gain(map.palette())
                            : verdict == core::LuckVerdict::probablyLuck  ? Palette::loss(map.palette())
                            : verdict == core::LuckVerdict::cantTell      ? Palette::warning(map.palette())
                                                                          : Palette::secondary(map.palette());
    const QColor at = image.pixelColor(QPoint(int(std::clamp(dot.x(), 0.0, 639.0)), int(std::clamp(dot.y(), 0.0, 239.0))));
    EXPECT_TRUE(nearColour(at, expected)) << at.name().toStdString() << " vs " << expected.name().toStdString();
}

TEST_F(EngineSearch, TheVerdictComparesTheBestWithTheBenchmark) {
    const auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    ASSERT_TRUE(f->luck.realityCheck) << f->luck.realityCheckSkipped.value_or("");
    const core::RealityCheck& check = *f->luck.realityCheck;
    SearchVerdictTab tab(f);
    tab.resize(1100, 900);
    // Both statistics: the map, not the bar.
    EXPECT_NE(tab.luckMap(), nullptr);
    EXPECT_EQ(tab.luckBar(), nullptr);
    ASSERT_NE(tab.realityCheck(), nullptr);
    QStringList texts;
    for (auto* l : tab.findChildren<QLabel*>()) texts << l->text();
    const std::string name = check.benchmarkName();
    EXPECT_TRUE(texts.contains(QString::fromStdString("Against " + name)));
    EXPECT_TRUE(texts.contains(QString::fromStdString(kit::RealityVerdicts::title(check))));
    EXPECT_TRUE(texts.contains(QString::fromStdString(kit::SearchCopy::realityExplanation(check))));
    // The three figures, the benchmark's named as in the title.
    QStringList figures;
    for (auto* l : tab.realityCheck()->findChildren<QLabel*>()) figures << l->text();
    for (const auto& fig : kit::SearchCopy::realityFigures(check)) {
        EXPECT_TRUE(figures.contains(QString::fromStdString(fig.label))) << fig.label;
        EXPECT_TRUE(figures.contains(QString::fromStdString(fig.value))) << fig.value;
    }
    // The neighbours' retention on its zones, the zone marked by the test's shape.
    if (const auto n = kit::Neighbourhood::of(*f)) {
        ASSERT_NE(tab.neighbours(), nullptr);
        const int zone = n->retention >= 0.8 ? 2 : n->retention <= 0.5 ? 0 : 1;
        EXPECT_EQ(tab.neighbours()->marked(), zone);
        EXPECT_EQ(tab.neighbours()->elementValue().toStdString(), kit::SearchCopy::neighbourhoodLine(*n, *f));
    }
}

TEST_F(EngineSearch, OneStatisticShowsTheLuckBarAndNoneShowsTheFindings) {
    const auto read = core::SearchFolder::read(folder_);
    ASSERT_TRUE(read.luck.deflatedSharpe && read.luck.overfitting);
    // The same study as if the engine had found too few trials for PBO, then for either.
    auto onlyDsr = read;
    onlyDsr.luck.overfitting.reset();
    SearchVerdictTab bar(std::make_shared<const core::SearchFolder>(onlyDsr));
    EXPECT_EQ(bar.luckMap(), nullptr);
    ASSERT_NE(bar.luckBar(), nullptr);
    EXPECT_EQ(bar.luckBar()->accessibleName().toStdString(),
              "Deflated Sharpe " + kit::Format::percent(read.luck.deflatedSharpe->dsr, 1));
    EXPECT_FALSE(bar.luckBar()->toolTip().isEmpty());

    auto onlyPbo = read;
    onlyPbo.luck.deflatedSharpe.reset();
    SearchVerdictTab pbo(std::make_shared<const core::SearchFolder>(onlyPbo));
    ASSERT_NE(pbo.luckBar(), nullptr);
    EXPECT_EQ(pbo.luckBar()->layout().held, kit::LuckBarLayout::make(kit::LuckBarLayout::Statistic::pbo,
                                                                      read.luck.overfitting->pbo).held);

    auto neither = read;
    neither.luck.deflatedSharpe.reset();
    neither.luck.overfitting.reset();
    neither.luck.realityCheck.reset();
    neither.luck.realityCheckSkipped = "the benchmark has no prices over the searched days";
    SearchVerdictTab text(std::make_shared<const core::SearchFolder>(neither));
    EXPECT_EQ(text.luckMap(), nullptr);
    EXPECT_EQ(text.luckBar(), nullptr);
    EXPECT_EQ(text.realityCheck(), nullptr);
    QStringList texts;
    for (auto* l : text.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Not enough to tell"));
    EXPECT_TRUE(texts.contains("Against the benchmark"));
    EXPECT_TRUE(texts.contains("No comparison with the benchmark: the benchmark has no prices over the searched days."));
    EXPECT_FALSE(texts.contains("data for ZZZ begins 2016-03-05") || texts.join(' ').contains("Waits for data until"));

    // A search whose data began late says so above the verdict, with the engine's message.
    auto late = read;
    late.warnings.push_back({"SYMBOL_STARTS_LATE", core::Day{2016, 3, 5}, std::nullopt, "data for ZZZ begins 2016-03-05"});
    SearchVerdictTab lateTab(std::make_shared<const core::SearchFolder>(late));
    QStringList lateTexts;
    for (auto* l : lateTab.findChildren<QLabel*>()) lateTexts << l->text();
    const QString begins = QStringLiteral("Data for ZZZ begins %1.").arg(QString::fromStdString(kit::DateText::day(core::Day{2016, 3, 5})));
    EXPECT_TRUE(lateTexts.join('\n').contains(begins)) << lateTexts.join('|').toStdString();
    EXPECT_TRUE(lateTexts.join('\n').contains("Waits for data until"));
}

TEST_F(EngineSearch, PagesRenderLightAndDark) {
    const auto f = core::SearchFolder::read(folder_);
    const auto out = qm::test::shotsFolder("search-shots");
    const QImage light = renderSearchPage(f, QApplication::palette(), out / "search-verdict-light.png");
    const QImage dark = renderSearchPage(f, searchDarkPalette(), out / "search-verdict-dark.png");
    EXPECT_EQ(light.size(), QSize(1280, 800));
    EXPECT_NE(light, dark);
}

namespace {

// The project behind the trials tab: records what the tab asks of it.
class RecordingProject : public kit::StudyActions {
public:
    std::vector<core::TrialRow> runs;
    std::vector<core::TrialRow> used;
    std::optional<std::string> saveFailure;
    std::optional<std::string> subject = "down_days_overtuned.qlm";
    bool running = false;
    bool showsInspector = false;
    kit::RunPanelMemory memory;

    void useParams(const core::TrialRow& trial, const kit::SearchEntry&) override {
        if (saveFailure) throw std::runtime_error(*saveFailure);
        used.push_back(trial);
    }
    void runTrial(const core::TrialRow& trial, const core::SearchFolder&, const kit::SearchEntry&) override { runs.push_back(trial); }
    std::optional<std::string> studySubject(const core::SearchFolder&) const override { return subject; }
    kit::RunPanelMemory& runPanel() override { return memory; }
    void setShowsInspector(bool shows) override { showsInspector = shows; }
    bool hasActiveRun() const override { return running; }
    bool hasOpenData() const override { return true; }
    std::vector<std::pair<std::string, bool>> shownSubjects;
    int walkForwardsOffered = 0;
    void showSubject(const std::string& path, bool portfolio) override { shownSubjects.emplace_back(path, portfolio); }
    void offerWalkForward(const core::SearchFolder&, const kit::SearchEntry&) override { ++walkForwardsOffered; }
};

}  // namespace

TEST_F(EngineSearch, TrialsTabListsEveryTrialAndRunsOrSavesOne) {
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    RecordingProject project;
    TrialsTab tab(f, kit::SearchEntry{folder_, std::nullopt, "down_days_overtuned"}, project);
    tab.resize(1280, 800);
    auto* model = tab.model();
    ASSERT_EQ(model->rowCount(), 50);
    // Best first, starred.
    EXPECT_EQ(model->line(0).row, *f->best());
    EXPECT_TRUE(model->data(model->index(0, 0), kit::TrialsTable::bestRole).toBool());

    // Sorting by Max DD through the header, highest (least negative) first; the selected trial
    // stays selected.
    tab.table()->selectRow(2);
    const int64_t selected = model->line(2).id();
    const int dd = model->columnOf(kit::TrialsTable::Kind::maxDrawdown);
    tab.table()->sortByColumn(dd, Qt::DescendingOrder);
    const auto rows = tab.table()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(model->line(rows[0].row()).id(), selected);
    for (int r = 1; r < model->rowCount(); ++r) EXPECT_GE(model->line(r - 1).drawdownKey(), model->line(r).drawdownKey());

    // Double-clicking runs that trial's setting; not while a job runs.
    tab.activate(3);
    ASSERT_EQ(project.runs.size(), 1u);
    EXPECT_EQ(project.runs[0], model->line(3).row);
    // Return on the chosen trial runs it too.
    tab.table()->selectRow(5);
    QTest::keyClick(tab.table(), Qt::Key_Return);
    ASSERT_EQ(project.runs.size(), 2u);
    EXPECT_EQ(project.runs[1], model->line(5).row);
    project.runs.pop_back();
    project.running = true;
    tab.activate(4);
    QTest::keyClick(tab.table(), Qt::Key_Return);
    EXPECT_EQ(project.runs.size(), 1u);
    auto menu = tab.menuFor(4);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Run This Setting");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    EXPECT_TRUE(tab.menuFor(-1)->actions().isEmpty());

    // "Use These Values": a failure shows on the run panel, which comes into view.
    project.saveFailure = "The project file couldn\u2019t be saved.";
    menu->actions()[1]->trigger();
    EXPECT_EQ(project.memory.settingsProblem(), project.saveFailure);
    EXPECT_TRUE(project.showsInspector);
    project.saveFailure.reset();
    tab.menuFor(4)->actions()[1]->trigger();
    ASSERT_EQ(project.used.size(), 1u);
    EXPECT_EQ(project.used[0], model->line(4).row);
    EXPECT_EQ(project.memory.settingsProblem(), std::nullopt);

    // With its script gone, nothing can be saved or run.
    project.running = false;
    project.subject.reset();
    auto gone = tab.menuFor(0);
    EXPECT_FALSE(gone->actions()[0]->isEnabled());
    EXPECT_FALSE(gone->actions()[1]->isEnabled());

    const auto out = qm::test::shotsFolder("search-shots");
    for (const auto& [name, palette] : {std::pair{"light", QApplication::palette()}, std::pair{"dark", searchDarkPalette()}}) {
        tab.setPalette(palette);
        tab.table()->sortByColumn(model->columnOf(kit::TrialsTable::Kind::fitness), Qt::DescendingOrder);
        tab.show();
        QApplication::processEvents();
        tab.grab().save(QString::fromStdString((out / ("search-trials-" + std::string(name) + ".png")).string()));
    }
}

// On a page as narrow as the window's least size gives it, beside the inspector or alone, and on
// wider pages, every column shows its figures whole and the table stays in its pane: no sideways
// scroll. A title too long for its column goes onto two lines only at a space; a parameter's name is
// never broken inside: it shows whole, or keeps its start and end around an ellipsis, its tooltip
// saying it whole, and it is shortened only where the other columns are already at their least.
// Sorting by any column moves rows, never the columns' widths.
TEST_F(EngineSearch, TrialsTitlesAndFiguresShowWholeOnANarrowPage) {
    test::InTheApplicationsStyle style;
    const auto read = core::SearchFolder::read(folder_);
    // The same study with its parameters named as scripts often name them: joined by underscores,
    // one of them long.
    const auto renamedAs = [&read](const std::map<std::string, std::string>& names) {
        core::SearchFolder renamed = read;
        for (auto& axis : renamed.spec.space) axis.name = names.at(axis.name);
        for (auto& trial : renamed.trials) {
            std::map<std::string, double> params;
            for (const auto& [name, value] : trial.params) params[names.count(name) ? names.at(name) : name] = value;
            trial.params = std::move(params);
        }
        return renamed;
    };
    const core::SearchFolder renamed = renamedAs({{"streak", "entry_level"}, {"hold", "a_much_longer_parameter_name"}});
    // Names of a usual length, which a page about the least window's has room for whole beside these
    // figures (the others at their least).
    const core::SearchFolder usual = renamedAs({{"streak", "entry_level"}, {"hold", "stop_pct"}});
    enum class Names { own, longer, usual };
    struct Case {
        int width, height;
        Names names;
    };
    const auto folderOf = [&](Names names) { return names == Names::own ? read : names == Names::longer ? renamed : usual; };
    RecordingProject project;
    for (const auto& [width, height, names] :
         {Case{468, 500, Names::own}, Case{731, 500, Names::own}, Case{1280, 500, Names::own}, Case{1920, 500, Names::own},
          Case{468, 500, Names::longer}, Case{731, 500, Names::longer}, Case{1280, 500, Names::longer}, Case{480, 300, Names::usual},
          Case{480, 800, Names::usual}}) {
        SCOPED_TRACE(width);
        SCOPED_TRACE(height);
        SCOPED_TRACE(int(names));
        auto f = std::make_shared<const core::SearchFolder>(folderOf(names));
        TrialsTab tab(f, kit::SearchEntry{folder_, std::nullopt, "down_days_overtuned"}, project);
        tab.resize(width, height);
        tab.show();
        QApplication::processEvents();
        QTableView* table = tab.table();
        QHeaderView* header = table->horizontalHeader();
        auto* model = tab.model();
        const QFontMetrics titles(header->font());
        std::vector<int> widths;
        for (int c = 0; c < model->columnCount(); ++c) widths.push_back(table->columnWidth(c));
        bool changed = false, shortened = false;
        for (int sorted = 0; sorted < model->columnCount(); ++sorted) {
            table->sortByColumn(sorted, Qt::DescendingOrder);
            QApplication::processEvents();
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
            EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
            EXPECT_LE(test::columnsEnd(*table), table->viewport()->width());
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                SCOPED_TRACE(title.toStdString());
                EXPECT_EQ(table->columnWidth(c), widths[size_t(c)]) << "sorted by " << sorted;
                const QString shown = table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                const bool narrow = titles.horizontalAdvance(title) + 2 * app::TableStyle::cellMargin > header->sectionSize(c);
                EXPECT_EQ(shown != title, narrow) << shown.toStdString();
                if (shown != title) {
                    changed = true;
                    EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(), title);
                    const bool shortenedHere = shown.contains(QChar(0x2026));
                    shortened = shortened || (shortenedHere && model->columns()[size_t(c)].kind == kit::TrialsTable::Kind::axis);
                    if (shortenedHere) {
                        // Its start and its end, two letters at least of each, on one line.
                        const qsizetype mark = shown.indexOf(QChar(0x2026));
                        EXPECT_FALSE(shown.contains(QChar('\n')));
                        EXPECT_GE(mark, 2);
                        EXPECT_GE(shown.size() - mark - 1, 2);
                        EXPECT_TRUE(title.startsWith(shown.left(mark)));
                        EXPECT_TRUE(title.endsWith(shown.mid(mark + 1)));
                    } else {
                        // Broken only where the title had a space: no word is split.
                        EXPECT_EQ(QString(shown).replace(QChar('\n'), QChar(' ')), title);
                    }
                }
                for (const QString& line : shown.split(QChar('\n')))
                    EXPECT_LE(titles.horizontalAdvance(line), header->sectionSize(c) - 2 * app::TableStyle::cellMargin)
                        << line.toStdString();
                for (int r = 0; r < model->rowCount(); ++r) {
                    const QModelIndex i = model->index(r, c);
                    const QVariant font = i.data(Qt::FontRole);
                    const QFontMetrics m(font.isValid() ? font.value<QFont>() : table->font());
                    EXPECT_LE(m.horizontalAdvance(i.data().toString()), table->columnWidth(c) - 2 * app::TableStyle::cellMargin)
                        << i.data().toString().toStdString();
                }
            }
        }
        // A name is shortened only while the other columns are at their least (or, shorter still,
        // their figures and titles).
        if (shortened)
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->columns()[size_t(c)].kind != kit::TrialsTable::Kind::axis)
                    EXPECT_LE(table->columnWidth(c), tab.columnRoom(c).least) << c;
        // Only a parameter's name is ever shortened: the figures' titles show whole, on two lines at
        // most. And no title leaves its line while a column keeps room beyond its title on one line
        // and its figures: that room goes first.
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString shown = table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (model->columns()[size_t(c)].kind != kit::TrialsTable::Kind::axis)
                EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
        }
        if (changed)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                int need = titles.horizontalAdvance(title) + 2 * app::TableStyle::cellMargin;
                // Every title with its sort mark beside it: every column sorts.
                need += app::DesignStyle::sortMarkRoom;
                for (int r = 0; r < model->rowCount(); ++r) {
                    const QModelIndex i = model->index(r, c);
                    const QVariant font = i.data(Qt::FontRole);
                    QFont f = font.isValid() ? font.value<QFont>() : table->font();
                    if (model->columns()[size_t(c)].kind == kit::TrialsTable::Kind::fitness) f.setWeight(QFont::DemiBold);
                    int cell = QFontMetrics(f).horizontalAdvance(i.data().toString()) + 2 * app::TableStyle::cellMargin;
                    if (i.data(kit::TrialsTable::bestRole).toBool() && model->columns()[size_t(c)].kind == kit::TrialsTable::Kind::trial)
                        cell += 4 + QFontMetrics(f).horizontalAdvance(QString::fromUtf8("\u2605"));
                    need = std::max(need, cell);
                }
                EXPECT_LE(table->columnWidth(c), need + 3) << title.toStdString();
            }
        // Whole on one line wherever the page has room for them so; the long names shortened on the
        // least window's page, never broken.
        if (width >= 1000) {
            EXPECT_FALSE(changed);
        }
        if (width == 468 && names == Names::longer) {
            EXPECT_TRUE(shortened);
        }
        if (names == Names::usual) {
            // Every parameter's name whole on one line, with the rows' scroll bar beside them or not.
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->columns()[size_t(c)].kind == kit::TrialsTable::Kind::axis)
                    EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
                              model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
        }
        const auto cut = test::cutTexts(*table);
        EXPECT_TRUE(cut.empty()) << test::joined(cut);
    }
}

// In the window's style every trial's figures and every title are drawn whole, the last column runs
// to the pane's edge and the table has the look every table shares.
TEST_F(EngineSearch, TheTrialsAreDrawnWholeAndTheColumnsFillThePane) {
    test::InTheApplicationsStyle style;
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    RecordingProject project;
    TrialsTab tab(f, kit::SearchEntry{folder_, std::nullopt, "down_days_overtuned"}, project);
    tab.resize(1280, 800);
    tab.show();
    QApplication::processEvents();
    const QTableView* table = tab.table();
    const auto cut = test::cutTexts(*table);
    EXPECT_TRUE(cut.empty()) << test::joined(cut);
    EXPECT_TRUE(test::rowsReachThePanesEdge(*table));
    // The last column, the trades, keeps its figures under their title beside the other columns
    // rather than at the pane's far edge.
    const auto ink = test::lastColumnInk(*table);
    ASSERT_GE(ink.figures, 0);
    EXPECT_LE(std::abs(ink.figures - ink.title), 3);
    EXPECT_LE(ink.columnEnd - ink.figures, app::TableStyle::cellMargin + 4);
    EXPECT_LT(ink.columnEnd, table->viewport()->width() / 2);
    EXPECT_TRUE(test::hasTheTableLook(*table));
    // Every column sorts, and each shows its mark beside its title, clear of its letters.
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        const auto place = test::sortMarkPlace(*header, c);
        EXPECT_TRUE(place.besideTitle()) << table->model()->headerData(c, Qt::Horizontal).toString().toStdString() << " mark "
                                         << place.mark.x() << "," << place.mark.y() << " " << place.mark.width() << "x" << place.mark.height() << " title " << place.title.x() << ","
                                         << place.title.y() << " " << place.title.width() << "x" << place.title.height();
    }
}

// The stability page fits the page the least window leaves it without scrolling sideways: its
// pickers stand at the right of its title where there is room for both on one line, and go under
// the title, whole, where there is not.
TEST_F(EngineSearch, TheStabilityPageFitsANarrowPage) {
    test::InTheApplicationsStyle style;
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    for (const int width : {360, 440, 470, 700, 1280}) {
        SCOPED_TRACE(width);
        StabilityTab tab(f);
        EXPECT_LE(tab.minimumSizeHint().width(), 360);
        tab.resize(width, 700);
        tab.show();
        QApplication::processEvents();
        QLabel* heading = nullptr;
        for (auto* label : tab.findChildren<QLabel*>())
            if (label->text() == "Parameter stability") heading = label;
        ASSERT_TRUE(heading);
        const auto frame = [&tab](const QWidget* w) { return QRect(w->mapTo(&tab, QPoint(0, 0)), w->size()); };
        const QRect title = frame(heading), across = frame(tab.acrossPicker()), down = frame(tab.downPicker());
        // Each whole inside the page's margins.
        for (const QRect& r : {title, across, down}) {
            EXPECT_GE(r.left(), 24);
            EXPECT_LE(r.right(), width - 24);
        }
        EXPECT_GE(title.width(), heading->fontMetrics().horizontalAdvance(heading->text()));
        EXPECT_GE(across.width(), tab.acrossPicker()->sizeHint().width());
        EXPECT_GE(down.width(), tab.downPicker()->sizeHint().width());
        EXPECT_LE(down.right(), width - 24);
        EXPECT_GE(down.right(), width - 24 - 2);
        // Beside the title, on its line, or under it.
        const bool beside = std::abs(title.center().y() - across.center().y()) <= 2;
        if (beside) EXPECT_GT(across.left(), title.right());
        else EXPECT_GT(across.top(), title.bottom());
        if (width >= 700) EXPECT_TRUE(beside);
        if (width <= 360) EXPECT_FALSE(beside);
        EXPECT_LE(std::abs(across.center().y() - down.center().y()), 2);
    }
}

TEST_F(EngineSearch, StabilityPickersSwapAxesAndHoldTheOther) {
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    StabilityTab tab(f);
    ASSERT_EQ(f->spec.space.size(), 2u);
    const std::string first = f->spec.space[0].name, second = f->spec.space[1].name;
    EXPECT_EQ(tab.across(), first);
    EXPECT_EQ(tab.down(), second);
    auto* subtitle = tab.findChild<QLabel*>();
    ASSERT_NE(subtitle, nullptr);
    // Choosing across the axis now down swaps the two.
    tab.chooseAcross(second);
    EXPECT_EQ(tab.across(), second);
    EXPECT_EQ(tab.down(), first);
    EXPECT_TRUE(tab.findChildren<FitnessLine*>().isEmpty());  // two axes: the heat map alone
    auto maps = tab.findChildren<StabilityHeatmap*>();
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(maps[0]->grid().x, second);
    // Down "None": one row, the other axis held at the best's value.
    tab.chooseDown(std::nullopt);
    maps = tab.findChildren<StabilityHeatmap*>();
    ASSERT_EQ(maps.size(), 1);
    EXPECT_EQ(maps[0]->grid().yValues.size(), 1u);
    // One axis: the fitness line over it, a point per setting run, the best marked where the map
    // outlines it.
    const auto lines = tab.findChildren<FitnessLine*>();
    ASSERT_EQ(lines.size(), 1);
    const auto& line = lines[0]->line();
    EXPECT_EQ(line.points.size(), size_t(std::count_if(maps[0]->grid().cells[0].begin(), maps[0]->grid().cells[0].end(),
                                                         [](const auto& c) { return c.has_value(); })));
    ASSERT_TRUE(line.best.has_value());
    EXPECT_EQ(line.points[*line.best].first, maps[0]->grid().xValues[maps[0]->grid().best->column]);
    lines[0]->resize(600, 180);
    const QPointF at = lines[0]->toWidget(line.points[*line.best].first, line.points[*line.best].second);
    EXPECT_TRUE(lines[0]->plotArea().adjusted(-1, -1, 1, 1).contains(at));
    bool named = false;
    for (auto* label : tab.findChildren<QLabel*>())
        if (label->text().contains("held at the best\u2019s values") && label->text().contains(QString::fromStdString(first))) named = true;
    EXPECT_TRUE(named);

    const auto out = qm::test::shotsFolder("search-shots");
    auto verdict = std::make_unique<SearchVerdictTab>(f);
    for (const auto& [name, palette] : {std::pair{"light", QApplication::palette()}, std::pair{"dark", searchDarkPalette()}}) {
        for (QWidget* w : {static_cast<QWidget*>(verdict.get()), static_cast<QWidget*>(&tab)}) {
            w->setPalette(palette);
            w->setAutoFillBackground(true);
            w->resize(1280, 800);
            w->show();
            QApplication::processEvents();
            const std::string page = w == verdict.get() ? "verdict-tab" : "stability-tab";
            w->grab().save(QString::fromStdString((out / ("search-" + page + "-" + name + ".png")).string()));
        }
    }
}

// Over one axis the fitness line stands under the heat map: its plot spans the map's cells, and each
// setting's point, the drawn "Best" dot too, stands under the middle of its cell.
TEST_F(EngineSearch, TheFitnessLineStandsUnderTheHeatMapsCells) {
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    for (int width : {900, 1280, 1900}) {
        SCOPED_TRACE(width);
        StabilityTab tab(f);
        tab.chooseDown(std::nullopt);
        tab.resize(width, 800);
        tab.show();
        QApplication::processEvents();
        const auto maps = tab.findChildren<StabilityHeatmap*>();
        const auto lines = tab.findChildren<FitnessLine*>();
        ASSERT_EQ(maps.size(), 1);
        ASSERT_EQ(lines.size(), 1);
        const StabilityHeatmap* map = maps[0];
        FitnessLine* line = lines[0];
        const auto& grid = map->grid();
        const size_t n = grid.xValues.size();
        ASSERT_GE(n, 2u);
        const auto inTab = [&](const QWidget* w, QPointF p) { return QPointF(w->mapTo(&tab, QPoint(0, 0))) + p; };
        // The plot's ends at the first cell's left and the last cell's right.
        const QRectF plot = line->plotArea();
        EXPECT_NEAR(inTab(line, plot.topLeft()).x(), inTab(map, map->cellRect(0, 0).topLeft()).x(), 2);
        EXPECT_NEAR(inTab(line, plot.topRight()).x(), inTab(map, map->cellRect(0, n - 1).topRight()).x(), 2);
        // Each point under its cell's middle.
        for (const auto& [x, y] : line->line().points) {
            const auto at = std::find(grid.xValues.begin(), grid.xValues.end(), x);
            ASSERT_NE(at, grid.xValues.end());
            const size_t c = size_t(at - grid.xValues.begin());
            EXPECT_NEAR(inTab(line, line->toWidget(x, y)).x(), inTab(map, map->cellRect(0, c).center()).x(), 2) << x;
        }
        // The drawn "Best" dot: the best's ink at its cell's middle, none half a column aside.
        ASSERT_TRUE(line->line().best.has_value());
        ASSERT_TRUE(grid.best.has_value());
        const auto& [bx, by] = line->line().points[*line->line().best];
        const QImage drawn = line->grab().toImage();
        const QPointF dot = line->toWidget(bx, by);
        const double middle = inTab(map, map->cellRect(0, grid.best->column).center()).x() - line->mapTo(&tab, QPoint(0, 0)).x();
        const QColor ink = Palette::accentInk(line->palette());
        EXPECT_TRUE(nearColour(drawn.pixelColor(int(std::lround(middle)), int(std::lround(dot.y()))), ink, 60));
        const double aside = middle + map->cellRect(0, 0).width() / 2;
        EXPECT_FALSE(nearColour(drawn.pixelColor(int(std::lround(aside)), int(std::lround(dot.y()))), ink, 60));
    }
}

// Without a best trial there is no grid: the tab shows the placeholder, its pickers and its
// subtitle in the no-grid form, and no heat map.
TEST_F(EngineSearch, AStudyWithoutABestTrialShowsTheNoBestSettingPlaceholder) {
    core::SearchFolder read = core::SearchFolder::read(folder_);
    read.luck.bestTrial.reset();
    const std::string fitness = kit::SearchCopy::fitnessTitle(read.spec.fitness);
    StabilityTab tab(std::make_shared<const core::SearchFolder>(std::move(read)));
    EXPECT_TRUE(tab.findChildren<StabilityHeatmap*>().isEmpty());
    EXPECT_TRUE(tab.findChildren<FitnessLine*>().isEmpty());
    auto* placeholder = tab.findChild<Unavailable*>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("No Best Setting"));
    EXPECT_EQ(placeholder->description(), QStringLiteral("No trial of this search has a defined fitness."));
    bool subtitled = false;
    for (auto* label : tab.findChildren<QLabel*>())
        subtitled = subtitled || label->text() == QString::fromStdString(fitness + " of every setting searched");
    EXPECT_TRUE(subtitled);
    EXPECT_EQ(tab.findChildren<QComboBox*>().size(), 2);  // two axes: the pickers stay
}

// The compact map writes its across axis's name whole: between the first and last values when it
// fits there, else on a line of its own below them, inside the map and clear of the values.
TEST_F(EngineSearch, TheCompactMapWritesItsAxisNameWhole) {
    const auto f = core::SearchFolder::read(folder_);
    const auto made = kit::StabilityGrid::make(f, "streak", std::string("hold"));
    ASSERT_TRUE(made);
    std::optional<QRectF> between;
    for (const char* name : {"hold", "entry_level", "a_much_longer_parameter_name"}) {
        SCOPED_TRACE(name);
        kit::StabilityGrid grid = *made;
        grid.x = name;
        StabilityHeatmap map(grid, f, true);
        map.show();
        QApplication::processEvents();
        const QRectF box = map.axisNameBox();
        EXPECT_LE(QFontMetricsF(map.axisNameFont()).horizontalAdvance(QString::fromLatin1(name)), box.width());
        EXPECT_GE(box.left(), 0.0);
        EXPECT_LE(box.right(), double(map.width()));
        EXPECT_LE(box.bottom(), double(map.height()));
        // Below the grid's last row.
        const QRectF lastCell = map.cellRect(grid.yValues.size() - 1, 0);
        EXPECT_GE(box.top(), lastCell.bottom());
        if (!between) between = box;
        else if (box.top() > between->top()) {
            EXPECT_GE(box.top(), between->bottom()) << "the name overlaps the values";
        }
    }
    // The short name sits between the values; the longest can't.
    kit::StabilityGrid longest = *made;
    longest.x = "a_much_longer_parameter_name";
    StabilityHeatmap map(longest, f, true);
    EXPECT_GT(map.axisNameBox().top(), between->top());
}

// The chance meter at its cap: the marker at the right end, and every zone name, the current one in
// its heavier weight included, drawn inside the bar.
TEST(ChanceMeter, ZoneNamesStayInsideTheBar) {
    for (double chance : {1.0, 0.97, 0.5, 0.0}) {
        ChanceMeter meter(chance, std::string("There is a chance."));
        meter.resize(340, 60);
        meter.show();
        QApplication::processEvents();
        ZoneBar* bar = meter.bar();
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->width(), 200);
        const auto names = bar->names();
        const auto rects = bar->nameRects();
        ASSERT_EQ(rects.size(), names.size());
        EXPECT_FALSE(names.empty());
        for (const QRectF& r : rects) {
            EXPECT_GE(r.left(), 0.0) << chance;
            EXPECT_LE(r.right(), double(bar->width()) + 0.01) << chance;
        }
    }
}

// The chance meter's figure is a chance: it never rounds to a certainty, and it reads as the verdict's
// sentence writes it ("There is a more than 99.9% chance its true Sharpe is above zero").
TEST(ChanceMeter, ItsFigureNeverRoundsToACertainty) {
    const struct {
        double chance;
        const char* shown;
    } cases[] = {{0.99996, "more than 99.9%"}, {0.9964, "99.6%"}, {0.97, "97.0%"}, {1.0, "100.0%"}};
    for (const auto& c : cases) {
        ChanceMeter meter(c.chance, std::nullopt);
        EXPECT_EQ(meter.percent().toStdString(), c.shown) << c.chance;
        EXPECT_TRUE(meter.accessibleName().endsWith(QString::fromUtf8(c.shown))) << c.chance;
    }
}

// In a page wider than its texts, the benchmark section's wrapped explanation (held to 720 points)
// claims the lines it is drawn in, and no figure row above it is squeezed to make room.
TEST_F(EngineSearch, AWidePageGivesEveryBenchmarkRowItsHeight) {
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    for (int width : {1280, 1800}) {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto* tab = new SearchVerdictTab(f);
        scroll.setWidget(tab);
        scroll.resize(width, 800);
        scroll.show();
        QApplication::processEvents();
        ASSERT_NE(tab->realityCheck(), nullptr);
        auto* explanation = tab->realityCheck()->findChild<QLabel*>(QStringLiteral("explanation"));
        ASSERT_NE(explanation, nullptr);
        EXPECT_LE(explanation->width(), 720);
        EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width())) << width;
        for (auto* l : tab->realityCheck()->findChildren<QLabel*>())
            if (!l->wordWrap() && !l->text().isEmpty()) {
                EXPECT_GE(l->height(), l->sizeHint().height()) << width << " " << l->text().toStdString();
            }
    }
}

// The dot's figure beside the Deflated Sharpe axis fits the room left of the plot, at every edge of
// rounding, and never reads as a certainty.
TEST(LuckMap, TheDotsChanceFitsBesideTheAxis) {
    QFont bold = Fonts::figures(Fonts::style(TextStyle::caption2));
    bold.setBold(true);
    for (double dsr : {0.0004, 0.004, 0.5, 0.97, 0.9964, 0.999, 0.9995, 0.99996}) {
        LuckMapView view(dsr, 0.1, core::LuckVerdict::cantTell, {});
        view.resize(480, 240);
        const auto& mark = view.layout().up.front();
        ASSERT_TRUE(mark.isDot);
        EXPECT_NE(mark.label, "100%") << dsr;
        EXPECT_NE(mark.label, "0%") << dsr;
        const double room = view.plotArea().left() - 4;
        EXPECT_LE(QFontMetricsF(bold).horizontalAdvance(QString::fromStdString(mark.label)), room) << mark.label;
    }
}

// The axis title "Deflated Sharpe" over the plot's top left is drawn clear: a dot at the top of the
// plot near its left edge, and the bold chance beside it, stand below the title, not over it.
TEST(LuckMap, TheTitleStandsClearOfTheDotAndItsChance) {
    for (double pbo : {0.0, 0.04, 0.12}) {
        for (double dsr : {0.996, 0.99996}) {
            SCOPED_TRACE(testing::Message() << "pbo " << pbo << ", dsr " << dsr);
            LuckMapView view(dsr, pbo, core::LuckVerdict::probablyNotLuck, {});
            view.resize(640, 240);
            const QImage image = view.grab().toImage();
            const QRect title = view.titleBox().toAlignedRect().intersected(image.rect());
            ASSERT_FALSE(title.isEmpty());
            // The title is drawn there, in the plain grey of the axis words.
            EXPECT_GE(test::strongestContrast(image, title, test::groundOf(image, title)), 2.0) << "no title drawn";
            // No pixel of the dot or of its figure, both in the verdict's colour, lies in the title's box.
            int coloured = 0;
            for (int y = title.top(); y <= title.bottom(); ++y)
                for (int x = title.left(); x <= title.right(); ++x)
                    if (image.pixelColor(x, y).hsvSaturation() > 70) ++coloured;
            EXPECT_EQ(coloured, 0) << "the dot or its chance is drawn over the title";
            // And the dot itself is where it should be: at the plot's top, under the title.
            const QPointF dot = view.toWidget(view.layout().dot);
            EXPECT_NEAR(dot.y(), view.plotArea().top(), view.plotArea().height() * 0.05);
        }
    }
}

namespace {

// A grid search of a script whose entry never fires: every trial ran, none traded, so none has a
// fitness, no best trial, and neither statistic.
class NoFitnessSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("search-no-fitness");
        const std::string qlm = QM_QLM_PATH;
        const std::string store = (dir_->path() / "store").string();
        folder_ = dir_->path() / "search";
        const std::string synth = qlm + " synth small '" + store + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(synth.c_str()), 0);
        const auto script = dir_->path() / "never.qlm";
        {
            std::ofstream out(script);
            out << "language 1\n"
                   "strategy \"Never enters\" {\n"
                   "  universe   stocks\n"
                   "  enter long when close < 0 and count(close > 0, streak) >= 0\n"
                   "  size       equal weight, max 10 positions\n"
                   "  max bars   hold\n"
                   "  fill       next_open\n"
                   "  param      streak = 3 in 1..5 step 1\n"
                   "  param      hold = 5 in 1..10 step 1\n"
                   "}\n";
        }
        const std::string search = qlm + " search '" + script.string() + "' --store '" + store +
                                   "' --vary streak=1:5:1 --vary hold=1:10:1 --threads 2 --out '" + folder_.string() +
                                   "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(search.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline test::ScratchDir* dir_ = nullptr;
    static inline std::filesystem::path folder_;
};

// The bands of rows holding ink in `box` of `image`, top to bottom: a text's lines as drawn.
std::vector<std::pair<int, int>> inkBands(const QImage& image, const QRect& box, const QColor& ground) {
    std::vector<std::pair<int, int>> bands;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool ink = false;
        for (int x = r.left(); x <= r.right() && !ink; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90;
        }
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

// Every line of `text` in `tab`, shown in a scrolling page `width` wide, is drawn whole inside the
// label's box: as many lines drawn as the text takes at that width, none cut at the top or bottom.
void expectWholeLines(const std::shared_ptr<const core::SearchFolder>& f, const QString& text, int width) {
    SCOPED_TRACE(width);
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* tab = new SearchVerdictTab(f);
    scroll.setWidget(tab);
    scroll.resize(width, 700);
    scroll.show();
    QApplication::processEvents();
    EXPECT_EQ(tab->luckMap(), nullptr);
    EXPECT_EQ(tab->luckBar(), nullptr);
    QLabel* label = nullptr;
    for (auto* l : tab->findChildren<QLabel*>())
        if (l->text() == text) label = l;
    ASSERT_NE(label, nullptr);
    const QRect box(label->mapTo(tab, QPoint(0, 0)), label->size());
    ASSERT_LE(box.right(), tab->width());
    // The lines the text takes at the width it is drawn at, and the lines drawn there.
    const QFontMetrics metrics(label->font());
    const int lines = metrics.boundingRect(label->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft, text).height() /
                      metrics.lineSpacing();
    ASSERT_GE(lines, 1);
    const QImage image = tab->grab().toImage();
    const auto bands = inkBands(image, box, test::groundOf(image, box));
    EXPECT_EQ(int(bands.size()), lines);
    ASSERT_FALSE(bands.empty());
    // Whole glyphs: clear of the box's edges, each line at least a capital's height.
    EXPECT_GT(bands.front().first, box.top());
    EXPECT_LT(bands.back().second, box.bottom());
    for (const auto& [top, bottom] : bands) EXPECT_GE(bottom - top + 1, metrics.capHeight() - 1);
}

QString joinedFindings(const core::SearchFolder& f) {
    QString joined;
    for (const auto& s : kit::SearchCopy::findings(f)) joined += (joined.isEmpty() ? "" : " ") + QString::fromStdString(s);
    return joined;
}

}  // namespace

// With no trial to judge, the verdict section is the findings as text: at every width every line
// of it is drawn whole inside its box, none cut at the top or bottom.
TEST_F(NoFitnessSearch, TheFindingsTextShowsEveryLineWhole) {
    auto f = std::make_shared<const core::SearchFolder>(core::SearchFolder::read(folder_));
    ASSERT_EQ(f->best(), nullptr);
    ASSERT_FALSE(f->luck.deflatedSharpe);
    ASSERT_FALSE(f->luck.overfitting);
    const QString findings = joinedFindings(*f);
    ASSERT_FALSE(findings.isEmpty());
    for (int width : {420, 640, 900, 1040, 1700}) expectWholeLines(f, findings, width);
}

// A best trial without either statistic: the findings' text stands beside the neighbours panel, or
// over it on a narrow page, and shows every line whole either way.
TEST_F(EngineSearch, TheFindingsTextBesideTheNeighboursShowsEveryLineWhole) {
    auto read = core::SearchFolder::read(folder_);
    read.luck.deflatedSharpe.reset();
    read.luck.overfitting.reset();
    read.luck.deflatedSharpeSkipped = "too few trials have a fitness";
    read.luck.overfittingSkipped = "too few trials have a fitness in every half of the history";
    auto f = std::make_shared<const core::SearchFolder>(std::move(read));
    ASSERT_NE(f->best(), nullptr);
    const QString findings = joinedFindings(*f);
    ASSERT_FALSE(findings.isEmpty());
    for (int width : {420, 640, 900, 1040, 1700}) expectWholeLines(f, findings, width);
}
