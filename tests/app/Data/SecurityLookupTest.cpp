// The security look-up against a real engine: what it finds as the user types, the history it
// draws, a search that finds nothing, one request per pause in typing, the buttons, and the
// findings of the picked security.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "DataPageFixture.h"
#include "kit/Model/ProjectData.h"
#include "support/ImportFolderWriter.h"
#include "app/Data/SecurityLookup.h"
#include "app/Design/ElidedLabel.h"
#include "kit/Model/LookupWords.h"
#include "kit/Trades/BarHistoryCache.h"

using namespace qm;
using test::spinFor;

namespace {

class SecurityLookupTest : public test::DataPageFixture {
protected:
    app::SecurityLookup& lookup(std::optional<core::QualityReport> quality = std::nullopt) {
        kit::ProjectModel& m = started();
        view_ = std::make_unique<app::SecurityLookup>(
            app::SecurityLookupModels{m.projectData(), m.contents(), m.figureLinks(), m.engine()}, std::move(quality),
            &cache_);
        view_->resize(900, 520);
        view_->show();
        return *view_;
    }
    // Waits for this many answers and the history of what the last one picked.
    bool settled(app::SecurityLookup& l, int answers) {
        return spinFor([&] { return l.searchesAnswered() >= answers && (!l.picked() || l.bars() || l.barsProblem()); });
    }
    void TearDown() override {
        view_.reset();
        DataPageFixture::TearDown();
    }
    kit::BarHistoryCache cache_{16};
    std::unique_ptr<app::SecurityLookup> view_;
};

TEST_F(SecurityLookupTest, FindsWhatIsTypedAndDrawsItsWholeHistory) {
    auto& l = lookup();
    // On appearing, the empty query: its first result is picked and its history drawn.
    ASSERT_TRUE(settled(l, 1));
    ASSERT_FALSE(l.found().empty());
    EXPECT_EQ(l.list()->count(), int(l.found().size()));
    ASSERT_TRUE(l.picked());
    EXPECT_EQ(l.picked()->id, l.found().front().id);
    ASSERT_TRUE(l.bars());
    EXPECT_GE(l.bars()->dates.size(), 2u);
    EXPECT_EQ(l.chartPage(), l.closeLine());
    EXPECT_EQ(l.closeLine()->closes().size(), l.bars()->dates.size());
    EXPECT_EQ(l.factsLabel()->text().toStdString(),
              kit::LookupWords::factsLine(*l.picked(), l.bars()->dates.size()));
    EXPECT_EQ(cache_.size(), 1u) << "the history came through the cache";

    // A ticker of the data, typed: the engine finds it and the look-up shows it.
    const auto wanted = l.found().back();
    const int before = l.searchesSent();
    QTest::keyClicks(l.searchField(), QString::fromStdString(wanted.ticker));
    ASSERT_TRUE(settled(l, 2));
    EXPECT_EQ(l.query(), wanted.ticker);
    EXPECT_EQ(l.searchesSent(), before + 1) << "one request for the whole ticker";
    bool listed = false;
    for (const auto& f : l.found()) listed |= f.id == wanted.id;
    ASSERT_TRUE(listed);
    l.choose(wanted.id);
    ASSERT_TRUE(spinFor([&] { return l.picked() && l.picked()->id == wanted.id && l.bars(); }));
    EXPECT_EQ(l.tickerLabel()->text().toStdString(), wanted.ticker);
    EXPECT_EQ(l.bars()->id, wanted.id);
    EXPECT_EQ(l.list()->currentItem()->data(Qt::UserRole).toLongLong(), wanted.id.rawValue);

    // Copy Ticker puts the ticker on the clipboard; Log scale redraws the same closes on a log scale.
    l.copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), wanted.ticker);
    l.logScaleBox()->setChecked(true);
    EXPECT_TRUE(l.closeLine()->log());

    // No runs yet: Show on Chart is off and says why.
    EXPECT_FALSE(l.chartButton()->isEnabled());
    EXPECT_EQ(l.chartButton()->toolTip(), QString::fromUtf8("Run a script first: the Chart is a run\u2019s"));
    // A run listed turns it on; the list emptied again, off.
    model_->contents().setRuns({kit::RunEntry{folder_ / "runs" / "one", std::nullopt, "one"}});
    EXPECT_TRUE(l.chartButton()->isEnabled());
    EXPECT_TRUE(l.chartButton()->toolTip().startsWith("Show ")) << l.chartButton()->toolTip().toStdString();
    model_->contents().setRuns({});
    EXPECT_FALSE(l.chartButton()->isEnabled());

    // Clearing the list's selection keeps the picked security.
    l.list()->clearSelection();
    l.list()->setCurrentItem(nullptr);
    EXPECT_EQ(l.picked()->id, wanted.id);
}

// The project turns to other data that holds the picked security over other days: the security
// stays picked, and its facts are those of the data now open, never a mix of the two.
TEST_F(SecurityLookupTest, OtherDataShowsThePickedSecuritysDaysInThatData) {
    auto& l = lookup();
    ASSERT_TRUE(settled(l, 1));
    ASSERT_TRUE(l.picked());
    const core::FoundSecurity before = *l.picked();

    const auto source = home->path() / "exports" / "Shorter";
    test::writeImportFolder(source, {{before.id.rawValue, before.ticker, 50}}, QDate(2020, 1, 6), QDate(2020, 3, 31));
    auto imported = kit::DataLibrary::inHome(home->path()).importFolder(source, "Shorter", *client_, false);
    ASSERT_TRUE(spinFor([&] { return imported.isFinished(); }));
    ASSERT_GT(imported.resultCount(), 0);
    const std::string fingerprint = imported.result().entry.fingerprint;

    const int answered = l.searchesAnswered();
    auto chosen = model_->projectData().useData("Shorter");
    ASSERT_TRUE(spinFor([&] {
        return chosen.isFinished() && model_->projectData().openData() &&
               model_->projectData().openData()->fingerprint == fingerprint && l.searchesAnswered() > answered &&
               l.bars();
    }));
    ASSERT_EQ(l.found().size(), 1u);
    const core::FoundSecurity now = l.found().front();
    ASSERT_EQ(now.id, before.id);
    ASSERT_NE(now.last, before.last) << "the fixture must hold the security over other days";
    ASSERT_TRUE(l.picked());
    EXPECT_EQ(l.picked()->first, now.first);
    EXPECT_EQ(l.picked()->last, now.last);
    EXPECT_EQ(l.factsLabel()->text().toStdString(), kit::LookupWords::factsLine(now, l.bars()->dates.size()));
}

TEST_F(SecurityLookupTest, ASearchThatFindsNothingSaysSo) {
    auto& l = lookup();
    ASSERT_TRUE(settled(l, 1));
    l.searchField()->setText(QStringLiteral("no such security zq"));
    ASSERT_TRUE(settled(l, 2));
    EXPECT_FALSE(l.picked());
    EXPECT_FALSE(l.more());
    EXPECT_FALSE(l.moreNote()->isVisible());
    EXPECT_EQ(l.list()->count(), 0);
    EXPECT_EQ(l.emptyTitle()->text(), "No Security");
    EXPECT_EQ(l.emptyText()->text(), QString::fromUtf8("Nothing in the data matches \u201Cno such security zq\u201D."));
    EXPECT_TRUE(l.emptyText()->isVisible());
}

// The rightmost column of the label's drawn text, -1 when it draws none.
int inkEnd(QLabel* label) {
    const QImage image = label->grab().toImage();
    const QColor ground = label->palette().color(QPalette::Window);
    int end = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60) end = x;
    return end;
}

// A name longer than its row's room is drawn cut with an ellipsis inside the row, never clipped at
// the list's edge; a name that fits is drawn whole.
TEST_F(SecurityLookupTest, ANameTooLongForItsRowEndsInAnEllipsis) {
    auto& l = lookup();
    ASSERT_TRUE(settled(l, 1));
    ASSERT_GT(l.list()->count(), 0);
    QApplication::processEvents();
    // As the list stands, then in a column narrowed so the longer names lack room; the picked
    // security's name beside its ticker in a wide view and in one at the window's least width.
    int cut = 0;
    for (const int column : {0, 170}) {
        if (column > 0) {
            l.list()->parentWidget()->setFixedWidth(column);
            l.resize(640, 520);
            QApplication::processEvents();
        }
        std::vector<QLabel*> names = {l.nameLabel()};
        for (int r = 0; r < l.list()->count(); ++r) {
            QWidget* cell = l.list()->itemWidget(l.list()->item(r));
            ASSERT_TRUE(cell);
            const auto labels = cell->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 2);  // the ticker, then the name
            names.push_back(labels[1]);
        }
        for (QLabel* name : names) {
            if (!name->isVisible()) continue;
            auto* elided = qobject_cast<app::ElidedLabel*>(name);
            ASSERT_TRUE(elided) << name->text().toStdString();
            const QString whole = name->text(), shown = elided->shownText();
            const QFontMetrics metrics(name->font());
            if (metrics.horizontalAdvance(whole) <= name->contentsRect().width()) {
                EXPECT_EQ(shown, whole);
            } else {
                ++cut;
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(whole.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
                EXPECT_LE(metrics.horizontalAdvance(shown), name->contentsRect().width()) << shown.toStdString();
            }
            // As drawn, the text ends inside the label, short of the edge that would clip it, and
            // the label inside the list's rows.
            const int end = inkEnd(name);
            EXPECT_GT(end, 0) << whole.toStdString();
            EXPECT_LT(end, name->width() - 1) << whole.toStdString();
            if (name != l.nameLabel())
                EXPECT_LE(name->mapTo(l.list()->viewport(), QPoint(name->width(), 0)).x(), l.list()->viewport()->width())
                    << whole.toStdString();
        }
    }
    EXPECT_GT(cut, 0) << "the narrowed list cuts the longer names";
}

TEST_F(SecurityLookupTest, TypingSendsOneRequestPerPause) {
    auto& l = lookup();
    ASSERT_TRUE(settled(l, 1));
    const int before = l.searchesSent();
    QTest::keyClicks(l.searchField(), QStringLiteral("SYN"), Qt::NoModifier, 20);
    EXPECT_EQ(l.searchesSent(), before) << "nothing is sent before the pause";
    ASSERT_TRUE(spinFor([&] { return l.searchesSent() > before; }, 3000));
    QTest::qWait(app::SecurityLookup::searchDelayMs * 3);
    EXPECT_EQ(l.searchesSent(), before + 1);
}

TEST_F(SecurityLookupTest, ListsThePickedSecuritysFindingsOnly) {
    auto& l = lookup(core::QualityReport{});
    ASSERT_TRUE(settled(l, 1));
    ASSERT_TRUE(l.picked());
    ASSERT_NE(l.findingsBlock(), nullptr);
    EXPECT_TRUE(l.findingTexts().isEmpty());
    EXPECT_NE(l.findingsBlock()->findChildren<QLabel*>().size(), 0);

    core::QualityReport report;
    const auto mine = l.picked()->id;
    for (int i = 0; i < 12; ++i) {
        core::QualityFinding f;
        f.code = "gap";
        f.security = mine;
        f.date = core::Day::fromDaysSinceEpoch(19000 + i);
        f.message = "gap " + std::to_string(i);
        report.findings.push_back(f);
        f.security = core::SecurityID{mine.rawValue + 1000};
        report.findings.push_back(f);
    }
    core::QualityFinding unowned;
    unowned.code = "stale";
    unowned.message = "no security";
    report.findings.push_back(unowned);
    l.setQuality(report);
    const auto lines = l.findingTexts();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(": gap 0")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral(": gap 7")));
    auto* count = l.findingsBlock()->findChild<QLabel*>(QStringLiteral("findings-count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "12 findings");

    // Without a report the block is gone.
    l.setQuality(std::nullopt);
    EXPECT_EQ(l.findingsBlock(), nullptr);
}

}  // namespace

// Short of room beside its buttons, the picked security's name ends in an ellipsis inside its
// label, never a letter cut at the label's edge, and its tooltip says it whole.
TEST_F(SecurityLookupTest, ANameWithoutRoomEndsInAnEllipsis) {
    auto& l = lookup();
    view_->resize(470, 520);
    ASSERT_TRUE(settled(l, 1));
    // The security of the longest name listed, picked.
    QLabel* name = l.nameLabel();
    ASSERT_NE(name, nullptr);
    ASSERT_FALSE(l.found().empty());
    auto longest = l.found().front();
    for (const auto& f : l.found())
        if (name->fontMetrics().horizontalAdvance(QString::fromStdString(f.name)) >
            name->fontMetrics().horizontalAdvance(QString::fromStdString(longest.name)))
            longest = f;
    l.choose(longest.id);
    ASSERT_TRUE(spinFor([&] { return l.picked() && l.picked()->id == longest.id && l.bars(); }));
    spinFor([] { return false; }, 100);
    const QString whole = QString::fromStdString(l.picked()->name);
    ASSERT_GT(name->fontMetrics().horizontalAdvance(whole), name->width()) << "the name fits: the check sees nothing";
    EXPECT_EQ(name->toolTip(), whole);
    // What the label draws: its ink ends short of its right edge, where an ellipsis closes it.
    const QImage drawn = name->grab().toImage();
    const QColor ground = drawn.pixelColor(0, 0);
    int inked = -1;
    for (int x = 0; x < drawn.width(); ++x)
        for (int y = 0; y < drawn.height(); ++y) {
            const QColor c = drawn.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 60) {
                inked = x;
                break;
            }
        }
    ASSERT_GE(inked, 0) << "the name drew nothing";
    EXPECT_LT(inked, drawn.width() - 2) << "the name runs to the label's edge, cut";
    // The label's right edge stays clear of the first button.
    const QPushButton* copy = nullptr;
    for (auto* b : view_->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Copy Ticker")) copy = b;
    ASSERT_NE(copy, nullptr);
    EXPECT_LE(name->mapTo(view_.get(), QPoint(name->width(), 0)).x(), copy->mapTo(view_.get(), QPoint(0, 0)).x());
}
