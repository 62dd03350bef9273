// The import report's issue table as drawn in its sheet: files and codes on one line, and every
// message (or a path too long for its column), however long, wrapped in its row rather than cut,
// the rows growing with their lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextLayout>

#include "app/Data/ImportReportSheet.h"
#include "app/Design/TableStyle.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"
#include "support/TableLook.h"

#include <fstream>

using namespace qm;

namespace {

kit::ImportOutcome outcomeWith(const std::vector<core::ImportIssue>& issues) {
    core::ImportReport report;
    report.issues = issues;
    return kit::ImportOutcome::make("Broken Prices", "/tmp/nowhere/Broken Prices", report, std::nullopt, true, std::nullopt);
}

// The lines `text` takes in `font` broken at `width` as a cell breaks it: between words, or
// anywhere in a word longer than the width.
int linesAt(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The texts of the sheet's issue cells that don't show whole: wrapped in their drawn cells, they
// need more height than their rows have.
std::vector<std::string> cutCells(const QTableWidget& table) {
    std::vector<std::string> out;
    const int margins = 2 * app::TableStyle::cellMargin;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 1; c <= 3; ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            const QRect cell = table.visualRect(table.model()->index(r, c));
            const QFontMetrics metrics(item->font());
            if (linesAt(item->text(), item->font(), cell.width() - margins) * metrics.lineSpacing() > cell.height())
                out.push_back(item->text().toStdString());
        }
    }
    return out;
}

}  // namespace

TEST(ImportReportSheet, EveryMessageWrapsInItsRowAndNothingIsCut) {
    test::InTheApplicationsStyle style;
    const std::string longMessage =
        "The folder has no actions.csv; an import folder needs securities.csv, tickers.csv, bars.csv and actions.csv, "
        "each with its header on the first line, so nothing was imported from it.";
    app::ImportReportSheet sheet(outcomeWith({
                                     {"actions.csv", 0, core::Severity::error, "MISSING_FILE", longMessage},
                                     {"bars.csv", 3, core::Severity::warning, "BAD_DATE", "\"2024-02-30\" is not a day written YYYY-MM-DD. The row was skipped."},
                                     {"bars.csv", 4, core::Severity::warning, "HIGH_BELOW_LOW", "The high is below the low."},
                                     {"securities/very_long_file_name.csv", 123456, core::Severity::warning,
                                      "NEGATIVE_VOLUME", "The volume is negative. The row was skipped."},
                                     {"bars.csv", 5, core::Severity::warning, "NEGATIVE_VOLUME", "The volume is negative."},
                                 }),
                                 nullptr);
    sheet.show();
    QApplication::processEvents();
    QTableWidget* table = sheet.table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(cutCells(*table), std::vector<std::string>{});
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    // The long message takes more than one line, and a row of one line keeps the table's row height;
    // the short file and codes stay on one line.
    const int one = app::TableStyle::rowHeight(table->font());
    EXPECT_GT(table->rowHeight(0), one + table->fontMetrics().height() / 2);
    EXPECT_EQ(table->rowHeight(2), one);
    // So does the row of the widest code, whose column is fitted to it.
    EXPECT_EQ(table->rowHeight(4), one);
    for (int c = 1; c <= 2; ++c)
        EXPECT_EQ(linesAt(table->item(2, c)->text(), table->item(2, c)->font(), table->columnWidth(c) - 2 * app::TableStyle::cellMargin), 1)
            << table->item(2, c)->text().toStdString();
    // The message column ends where the table ends.
    EXPECT_GE(test::columnsEnd(*table), table->viewport()->width() - 1);
}

// The user fixes or shortens the file in another application; on coming back to the application
// the excerpt shows the line as it reads now, without selecting the issue again.
TEST(ImportReportSheet, ComingBackReadsTheIssuesLineAgain) {
    test::ScratchDir folder("import-report");
    const auto write = [&](const std::string& text) { std::ofstream(folder / "bars.csv", std::ios::trunc) << text; };
    write("id,date,close\n1,2024-01-02,10\n1,2024-02-30,11\n");
    core::ImportReport report;
    report.issues = {{"bars.csv", 3, core::Severity::warning, "BAD_DATE", "Not a day."}};
    app::ImportReportSheet sheet(
        kit::ImportOutcome::make("Prices", folder.path(), report, std::nullopt, true, std::nullopt), nullptr);
    sheet.show();
    sheet.table()->selectRow(0);
    ASSERT_TRUE(test::spinUntil([&] { return sheet.excerpt()->text().contains("2024-02-30"); }, 10000))
        << sheet.excerpt()->text().toStdString();
    const struct {
        std::string file;
        QString shows;
    } returns[] = {
        {"id,date,close\n1,2024-01-02,10\n1,2024-02-28,11\n", QStringLiteral("1,2024-02-28,11")},
        {"id,date,close\n", QStringLiteral("(the file has no line 3 now)")},
    };
    for (const auto& back : returns) {
        write(back.file);
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_TRUE(test::spinUntil([&] { return sheet.excerpt()->text().contains(back.shows); }, 10000))
            << "after coming back it shows " << sheet.excerpt()->text().toStdString();
        EXPECT_TRUE(sheet.excerpt()->text().contains("id,date,close"));
    }
}
