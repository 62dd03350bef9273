// A script's scan state: the days the next scan covers, the sorted rows with empty cells last,
// the selection that follows a row's id, and notices only for real changes.
#include <gtest/gtest.h>

#include "kit/Model/ScanState.h"
#include "tests/kit/Model/ModelTestSupport.h"

using namespace qm;
using namespace qm::kit;

using modeltest::day;

namespace {

using Cell = ScanTable::Cell;

ScanTable table(std::vector<std::vector<Cell>> rows) {
    ScanTable t;
    t.columns = {{"id", core::ScanColumnSource::security, std::nullopt}, {"score", core::ScanColumnSource::binding, std::nullopt}};
    for (const auto& cells : rows) t.append(cells);
    return t;
}

std::vector<int64_t> ids(const std::vector<ScanTable::Row>& rows) {
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

}  // namespace

TEST(ScanState, DaysToScan) {
    ScanState s;
    EXPECT_EQ(s.days(), core::ScanDays::last());
    EXPECT_TRUE(s.rows().empty());
    EXPECT_FALSE(s.selected());
    s.setDay(day("2024-03-05"));
    EXPECT_EQ(s.days(), core::ScanDays::on("2024-03-05"));
    s.setSpan(ScanState::Span::range);
    s.setFrom(day("2024-03-10"));
    EXPECT_EQ(s.days(), core::ScanDays::last());  // a range with one end doesn't fall back to the day
    s.setTo(day("2024-03-01"));
    EXPECT_EQ(s.days(), core::ScanDays::span("2024-03-10", "2024-03-01"));  // passed on unchanged
    s.setSpan(ScanState::Span::day);
    s.setDay(std::nullopt);
    EXPECT_EQ(s.days(), core::ScanDays::last());
}

TEST(ScanState, SortsWithEmptyCellsLastInBothDirections) {
    ScanState s;
    core::ScanResult result;
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofNumber(2)},
                              {Cell::ofNumber(1), Cell::unknown()},
                              {Cell::ofNumber(2), Cell::ofNumber(1)},
                              {Cell::ofNumber(3), Cell::ofText("a10")},
                              {Cell::ofNumber(4), Cell::ofText("a9")},
                              {Cell::ofNumber(5), Cell::ofNumber(2)}}));
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    s.setSortOrder({{1, true}});
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{2, 0, 5, 4, 3, 1}));
    s.setSortOrder({{1, false}});
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{3, 4, 0, 5, 2, 1}));
    s.setSortOrder({{1, false}, {0, false}});
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{3, 4, 5, 0, 2, 1}));
    s.setSortOrder({{7, true}});  // a key for a column the table doesn't have is skipped
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
}

TEST(ScanState, SelectionFollowsTheIdAndNoticesOnlyRealChanges) {
    ScanState s;
    std::vector<QString> changes;
    QObject::connect(&s, &ScanState::changed, [&](const QString& m) { changes.push_back(m); });
    core::ScanResult result;
    result.rows = 3;
    s.setRunning(true);
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofNumber(1)}, {Cell::ofNumber(1), Cell::ofNumber(2)},
                              {Cell::ofNumber(2), Cell::ofNumber(3)}}));
    EXPECT_FALSE(s.running());
    s.setSelectedRow(2);
    ASSERT_TRUE(s.selected());
    EXPECT_EQ(s.selected()->cells[1], Cell::ofNumber(3));
    changes.clear();
    s.setEvery(false);
    s.setSelectedRow(2);
    EXPECT_TRUE(changes.empty());

    // The id is still there: the selection stays on whatever that row now holds.
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofNumber(9)}, {Cell::ofNumber(1), Cell::ofNumber(8)},
                              {Cell::ofNumber(2), Cell::ofNumber(7)}}));
    EXPECT_EQ(s.selectedRow(), 2);
    EXPECT_EQ(s.selected()->cells[1], Cell::ofNumber(7));
    // Gone: cleared.
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofNumber(9)}}));
    EXPECT_FALSE(s.selectedRow());
}

// Sort keys are worked out once per table and column: a new table must never be ordered by the
// keys of the one before, and the positions must name the same rows as rows() in the same order.
TEST(ScanState, OrderFollowsEachNewTableAndItsVersion) {
    ScanState s;
    core::ScanResult result;
    s.setSortOrder({{1, true}});
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofText("b")},
                              {Cell::ofNumber(1), Cell::ofText("c")},
                              {Cell::ofNumber(2), Cell::ofText("a")}}));
    EXPECT_EQ(s.order(), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{2, 0, 1}));
    const auto version = s.tableVersion();
    const auto shown = s.sharedTable();

    // The same content again: the same version and the same table.
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofText("b")},
                              {Cell::ofNumber(1), Cell::ofText("c")},
                              {Cell::ofNumber(2), Cell::ofText("a")}}));
    EXPECT_EQ(s.tableVersion(), version);
    EXPECT_EQ(s.sharedTable(), shown);

    // Other content: a new version, ordered by its own cells; the earlier table stays as it was
    // for whoever still shows it.
    s.finished(result, table({{Cell::ofNumber(0), Cell::ofText("z")},
                              {Cell::ofNumber(1), Cell::unknown()},
                              {Cell::ofNumber(2), Cell::ofNumber(3)},
                              {Cell::ofNumber(3), Cell::ofText("y")}}));
    EXPECT_NE(s.tableVersion(), version);
    EXPECT_EQ(s.order(), (std::vector<uint32_t>{2, 3, 0, 1}));
    s.setSortOrder({{1, false}});
    EXPECT_EQ(s.order(), (std::vector<uint32_t>{0, 3, 2, 1}));
    EXPECT_EQ(ids(s.rows()), (std::vector<int64_t>{0, 3, 2, 1}));
    ASSERT_EQ(shown->size(), 3u);
    EXPECT_EQ(shown->cell(0, 1), Cell::ofText("b"));
}
