// The data library window as a new user meets it, against the real engine: the empty library,
// generating the sample data with its busy line, the sample's facts and quality findings, an
// import with skipped rows, and a drop refused while a flow runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTimer>
#include <QFontInfo>
#include <QLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include "ShellFixture.h"
#include "app/Data/ConvertSheet.h"
#include "app/Data/DataEntryDetail.h"
#include <QComboBox>
#include <QLineEdit>
#include "app/Data/ImportReportSheet.h"
#include "app/Data/UpdateSheet.h"
#include <fstream>
#include <QTableWidget>
#include "app/Shell/DataLibraryWindow.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/DataLibraryWords.h"
#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "core/messages/ConvertReport.h"
#include "app/Design/Palette.h"
#include "app/Design/Unavailable.h"
#include "support/DrawnText.h"
#include <QKeyEvent>
#include <QTest>
#include <QMenu>
#include <QMessageBox>

using namespace qm;
using namespace qm::app;

namespace {

class LibraryWindow : public test::ShellTest {
protected:
    std::filesystem::path fixture(const char* name) const {
        return std::filesystem::path(QM_FIXTURES_DIR) / "data" / name;
    }
    void saveShot(QWidget* w, const QString& name) {
        // Pictures to look at, beside the build's engine.
        const auto folder = std::filesystem::path(QM_QLM_PATH).parent_path().parent_path() / "shots-test";
        std::filesystem::create_directories(folder);
        w->resize(1280, 800);
        ASSERT_TRUE(w->grab().save(QString::fromStdString((folder / (name.toStdString() + ".png")).string())));
    }
};

TEST_F(LibraryWindow, GeneratingTheSampleShowsItsFactsAndFindings) {
    auto* window = app->showDataLibrary();
    EXPECT_EQ(window->emptyState()->isVisibleTo(window), true);
    EXPECT_EQ(window->emptyView()->title(), "No Data Yet");
    QStringList starts;
    for (auto* b : window->emptyState()->findChildren<QPushButton*>()) starts << b->text();
    EXPECT_EQ(starts, (QStringList{"Import CSV Folder\u2026", "Import Per-Symbol Files\u2026", "Generate Sample Data"}));
    EXPECT_FALSE(window->deleteButton()->isEnabled());
    EXPECT_FALSE(window->updateButton()->isEnabled());
    EXPECT_FALSE(window->diagnosticsButton()->isEnabled());
    EXPECT_TRUE(window->importButton()->isEnabled());

    window->sampleButton()->click();
    auto& model = app->model().dataLibraryModel();
    EXPECT_EQ(window->busyLabel()->text(), QString::fromUtf8("Generating \u201CSample\u201D: about 500 securities over ten years\u2026"));
    EXPECT_FALSE(window->sampleButton()->isEnabled());
    EXPECT_FALSE(window->importButton()->isEnabled());
    // An empty library while the first flow runs: "Select Data", the bar under the list, the list waiting.
    EXPECT_TRUE(window->selectState()->isVisibleTo(window));
    EXPECT_TRUE(window->busyBar()->isVisibleTo(window));
    EXPECT_FALSE(window->entries()->isEnabled());
    // A drop while the sample is made is refused with its folder's name.
    window->offer(fixture("import-good"));
    EXPECT_EQ(window->failure(),
              QString::fromUtf8("Finish the import under way first, then drop \u201Cimport-good\u201D again."));
    // Said once, as the box's own text, under the application's name: not the window's title
    // again, neither in the title bar nor in bold above the sentence.
    if (auto* alert = window->findChild<QMessageBox*>(QStringLiteral("library-alert"))) {
        EXPECT_EQ(alert->windowTitle(), QString());
        EXPECT_EQ(alert->text(), window->failure());
        EXPECT_EQ(alert->informativeText(), QString());
    } else {
        ADD_FAILURE() << "no alert shows the refusal";
    }
    window->setFailure({});

    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 60000));
    EXPECT_EQ(model.failure(), std::nullopt);
    ASSERT_EQ(window->entries()->count(), 1);
    EXPECT_TRUE(window->entries()->item(0)->text().startsWith("Sample"));
    EXPECT_EQ(window->entries()->currentRow(), 0);
    EXPECT_FALSE(window->emptyState()->isVisibleTo(window));
    EXPECT_FALSE(window->busyBar()->isVisibleTo(window));
    EXPECT_TRUE(window->deleteButton()->isEnabled());
    EXPECT_TRUE(window->diagnosticsButton()->isEnabled());
    // Generated data has no folder to read again: no update from the toolbar or the row's menu.
    EXPECT_FALSE(window->updateButton()->isEnabled());
    std::unique_ptr<QMenu> menu(window->contextMenu(*model.selectedEntry(), nullptr));
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(items, (QStringList{"Update from Source (off)", "Update from Folder\u2026 (off)", "-",
                                  "New Project with This Data\u2026", "Show in Files", "-", "Delete\u2026"}));
    EXPECT_EQ(window->entries()->item(0)->data(Qt::UserRole + 1).toString().toStdString(),
              kit::DataLibraryWords::summary(*model.selectedEntry()));

    auto* detail = window->detail();
    ASSERT_TRUE(test::spinUntil([&] { return !detail->quality().loading(); }, 30000));
    ASSERT_TRUE(detail->quality().quality()) << detail->quality().failure().value_or("");
    // The planted findings, one group per code.
    EXPECT_EQ(detail->findings()->topLevelItemCount(), int(detail->quality().quality()->byCode.size()));
    EXPECT_GT(detail->findings()->topLevelItemCount(), 0);
    // At the window's smallest width each group's explanation is shown whole, wrapped in its
    // column, and its count stands in a column of its own.
    window->resize(window->minimumSizeHint().expandedTo(window->minimumSize()));
    window->show();
    auto* tree = detail->findings();
    ASSERT_TRUE(test::spinUntil([&] { return tree->isVisible() && tree->columnWidth(0) > 0; }));
    QApplication::processEvents();
    // The entry's row names it: its name over its summary, the fingerprint's tag at the row's
    // right end, apart from the words; the fingerprint's first digits are in the row's tip too.
    {
        auto* list = window->entries();
        const QRect row = list->visualItemRect(list->item(0));
        const QImage picture = list->viewport()->grab(row).toImage();
        const QColor ground = test::groundOf(picture, picture.rect());
        int rightmost = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120)
                    rightmost = std::max(rightmost, x);
            }
        const QString summary = QString::fromStdString(kit::DataLibraryWords::summary(*model.selectedEntry()));
        const int words = std::max(QFontMetrics(Fonts::style(TextStyle::headline)).horizontalAdvance(list->item(0)->text()),
                                   QFontMetrics(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)))).horizontalAdvance(summary));
        ASSERT_GT(row.width(), words + 60) << "a row with room beside its words";
        EXPECT_GE(rightmost, row.width() - 20) << "the fingerprint's tag stands at the row's right edge";
        int gapFrom = -1;  // a column with no ink between the words and the tag
        for (int x = 10 + words + 2; x < row.width() - 80 && gapFrom < 0; ++x) {
            bool inked = false;
            for (int y = 0; y < picture.height() && !inked; ++y) {
                const QColor c = picture.pixelColor(x, y);
                inked = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120;
            }
            if (!inked) gapFrom = x;
        }
        EXPECT_GE(gapFrom, 0) << "the tag stands apart from the name and summary";
        const QString fingerprint = QString::fromStdString(model.selectedEntry()->fingerprint);
        EXPECT_TRUE(list->item(0)->toolTip().contains(QStringLiteral("Fingerprint ") + fingerprint.left(8)))
            << list->item(0)->toolTip().toStdString();
        EXPECT_FALSE(list->item(0)->text().contains(fingerprint.left(8)));
    }
    // The entry's pane fits beside the list: nothing runs off its right edge, the fingerprint is
    // cut in its middle to the room there is.
    EXPECT_EQ(detail->horizontalScrollBar()->maximum(), 0);
    auto* fingerprint = detail->findChild<QLabel*>(QStringLiteral("fingerprint"));
    ASSERT_TRUE(fingerprint);
    EXPECT_LE(fingerprint->fontMetrics().horizontalAdvance(fingerprint->text()), fingerprint->width());
    EXPECT_TRUE(fingerprint->text().contains(QChar(0x2026)));
    // Its label stands level with it, not above it.
    auto* printLabel = detail->findChild<QLabel*>(QStringLiteral("fact:Fingerprint"));
    ASSERT_TRUE(printLabel);
    auto middle = [&](QLabel* l) {
        const QRect text = l->fontMetrics().boundingRect(l->contentsRect(), int(l->alignment()), l->text());
        return l->mapTo(detail, text.center()).y();
    };
    EXPECT_NEAR(middle(printLabel), middle(fingerprint), 2);
    int named = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        const auto& byCode = detail->quality().quality()->byCode;
        const auto code = group->data(0, Qt::UserRole).toString().toStdString();
        ASSERT_TRUE(byCode.count(code)) << code;
        EXPECT_EQ(group->text(1), QLocale().toString(qlonglong(byCode.at(code)))) << code;
        // The line is as tall as the title and the explanation wrapped at the column's width.
        const QString meaning = group->data(0, Qt::UserRole + 1).toString();
        // The text stands after the branch mark, inside the margins of the line.
        const int width = tree->columnWidth(0) - tree->indentation() - 8;
        ASSERT_GT(width, 200) << "the explanation's column at the smallest width";
        const int needed = QFontMetrics(tree->font()).height() +
                           QFontMetrics(tree->font()).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, meaning).height();
        EXPECT_GE(tree->visualItemRect(group).height(), needed) << code << ": " << meaning.toStdString();
        // The count's column doesn't overlap the explanation's.
        EXPECT_GE(tree->columnViewportPosition(1), tree->columnWidth(0));
        // A finding is named by its title, never by the engine's code; its days read as every
        // other day of the application.
        EXPECT_FALSE(group->data(0, Qt::AccessibleTextRole).toString().contains(QString::fromStdString(code))) << code;
        for (int k = 0; k < group->childCount(); ++k) {
            const QString day = group->child(k)->data(0, Qt::UserRole + 2).toString();
            EXPECT_FALSE(day.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d")))) << day.toStdString();
            // A security is named by its ticker, never by the store's id; its name is on the hover.
            const QString security = group->child(k)->text(0);
            EXPECT_FALSE(security.contains(QRegularExpression(QStringLiteral("^#\\d+$")))) << security.toStdString();
            if (security.isEmpty() || security == QStringLiteral("\u2014")) continue;
            ++named;
            const QString tip = group->child(k)->toolTip(0);
            EXPECT_TRUE(tip.startsWith(security + QStringLiteral(" \u00b7 "))) << tip.toStdString();
        }
    }
    EXPECT_GT(named, 0) << "the sample's findings about securities name them";
    // Each group's count stands level with its title, clear of the list's right edge.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        tree->scrollToItem(tree->topLevelItem(i));
        const QRect row = tree->visualItemRect(tree->topLevelItem(i));
        ASSERT_TRUE(tree->viewport()->rect().contains(row)) << "row " << i << " out of sight";
        const QImage picture = tree->viewport()->grab(QRect(0, row.top(), tree->viewport()->width(), row.height())).toImage();
        const QColor ground = test::groundOf(picture, picture.rect());
        auto inked = [&](int x, int y) {
            const QColor c = picture.pixelColor(x, y);
            return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120;
        };
        const int countFrom = tree->columnViewportPosition(1);
        int titleTop = -1, countTop = -1, countRight = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = tree->indentation(); x < picture.width(); ++x) {
                if (!inked(x, y)) continue;
                int& top = x < countFrom ? titleTop : countTop;
                if (top < 0) top = y;
                if (x >= countFrom) countRight = std::max(countRight, x);
            }
        ASSERT_GE(titleTop, 0);
        ASSERT_GE(countTop, 0) << "no count drawn in row " << i;
        EXPECT_NEAR(countTop, titleTop, 1) << "row " << i << ": the count stands " << titleTop - countTop << " px above its title";
        EXPECT_GE(picture.width() - 1 - countRight, 4) << "row " << i << ": the count touches the list's edge";
    }
    // One scroll bar serves: the findings list is as tall as its rows, the pane scrolls them, with
    // a group opened or closed again.
    auto listedWhole = [&](std::string* why) {
        QModelIndex first = tree->model()->index(0, 0), last;
        for (QModelIndex i = first; i.isValid(); i = tree->indexBelow(i)) last = i;
        const QRect top = tree->visualRect(first), bottom = tree->visualRect(last);
        *why = "rows from " + std::to_string(top.top()) + " to " + std::to_string(bottom.bottom()) + " in a list " +
               std::to_string(tree->viewport()->height()) + " tall, which scrolls by " + std::to_string(tree->verticalScrollBar()->maximum());
        return last.isValid() && top.top() >= 0 && bottom.bottom() < tree->viewport()->height() && tree->verticalScrollBar()->maximum() == 0;
    };
    std::string why;
    EXPECT_TRUE(test::spinUntil([&] { return listedWhole(&why); }, 5000)) << why;
    const int closedRange = detail->verticalScrollBar()->maximum();
    QTreeWidgetItem* opened = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !opened; ++i)
        if (tree->topLevelItem(i)->childCount() >= 3) opened = tree->topLevelItem(i);
    ASSERT_NE(opened, nullptr) << "no group with findings to open";
    opened->setExpanded(true);
    EXPECT_TRUE(test::spinUntil([&] { return listedWhole(&why); }, 5000)) << "opened: " << why;
    EXPECT_GT(detail->verticalScrollBar()->maximum(), closedRange) << "the pane scrolls the opened group's findings";
    // The pane scrolled to its end shows the list's last row.
    detail->verticalScrollBar()->setValue(detail->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QModelIndex lastRow;
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i)) lastRow = i;
    const QRect lastInPane(tree->viewport()->mapTo(detail->viewport(), tree->visualRect(lastRow).topLeft()), tree->visualRect(lastRow).size());
    EXPECT_TRUE(detail->viewport()->rect().contains(lastInPane)) << "the last row stands at " << lastInPane.top() << ".." << lastInPane.bottom()
                                                                  << " of a pane " << detail->viewport()->height() << " tall";
    // A finding's line is as tall as its text.
    const QRect line = tree->visualItemRect(opened->child(0));
    EXPECT_GE(line.height(), QFontMetrics(tree->font()).height()) << "a finding's line cut to " << line.height() << " px";
    opened->setExpanded(false);
    EXPECT_TRUE(test::spinUntil([&] { return listedWhole(&why); }, 5000)) << "closed again: " << why;
    detail->verticalScrollBar()->setValue(0);
    // Widened, each group's line takes the height of its explanation wrapped at the wider column,
    // not the height it had when narrow; an opened group still shows its findings whole.
    window->resize(1600, 900);
    ASSERT_TRUE(test::spinUntil([&] { return tree->columnWidth(0) > 1000; }, 5000)) << tree->columnWidth(0);
    QApplication::processEvents();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        const QString meaning = group->data(0, Qt::UserRole + 1).toString();
        const int width = tree->columnWidth(0) - tree->indentation() - 8;
        const QFontMetrics m(tree->font());
        const int needed = m.height() + m.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, meaning).height();
        EXPECT_LE(tree->visualItemRect(group).height(), needed + 2 * 4 + 4)
            << "widened, the line of " << meaning.toStdString() << " stays " << tree->visualItemRect(group).height() << " px tall";
    }
    opened->setExpanded(true);
    EXPECT_TRUE(test::spinUntil([&] { return listedWhole(&why); }, 5000)) << "opened wide: " << why;
    opened->setExpanded(false);
    // With room for it, the fingerprint shows whole, not cut in its middle.
    EXPECT_EQ(fingerprint->text().toStdString(), model.selectedEntry()->fingerprint);
    EXPECT_LE(fingerprint->fontMetrics().horizontalAdvance(fingerprint->text()), fingerprint->width());
    window->resize(window->minimumSizeHint().expandedTo(window->minimumSize()));
    QApplication::processEvents();
    saveShot(window, "data-library-sample");
}

TEST_F(LibraryWindow, AnImportWithSkippedRowsBecomesAnEntryWithItsReport) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    window->offer(fixture("import-bad"));
    EXPECT_EQ(window->busyLabel()->text(), QString::fromUtf8("Importing \u201Cimport-bad\u201D\u2026"));
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 30000));
    ASSERT_EQ(window->entries()->count(), 1);
    ASSERT_TRUE(model.outcome());
    EXPECT_FALSE(model.outcome()->failed);
    EXPECT_FALSE(model.outcome()->report->issues.empty());

    // The report sheet lists the skipped rows; a row's excerpt shows the header and the line.
    auto* sheet = window->reportSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->table(), nullptr);
    EXPECT_EQ(sheet->table()->rowCount(), int(model.outcome()->report->issues.size()));
    int row = -1;
    for (int r = 0; r < int(sheet->issues().size()); ++r)
        if (sheet->issues()[std::size_t(r)].issue.file == "bars.csv" && sheet->issues()[std::size_t(r)].issue.line > 2) row = r;
    ASSERT_GE(row, 0);
    sheet->table()->selectRow(row);
    ASSERT_TRUE(test::spinUntil([&] { return !sheet->excerpt()->text().isEmpty(); }));
    EXPECT_TRUE(sheet->excerpt()->text().contains("id,date,open,high,low,close,volume")) << sheet->excerpt()->text().toStdString();
    EXPECT_TRUE(sheet->excerpt()->text().contains("\u22EE"));
    EXPECT_TRUE(sheet->excerpt()->text().endsWith("bars.csv"));
    EXPECT_FALSE(sheet->showButton()->isHidden());
    EXPECT_FALSE(sheet->openButton()->isHidden());
    EXPECT_EQ(sheet->againButton(), nullptr);  // nothing failed, nothing to try again
    // The report's look: the warning symbol beside the title, the folder's path at a legible
    // size, each code in the code font and its severity's ink, the excerpt on its own box.
    auto* icon = sheet->findChild<QLabel*>(QStringLiteral("outcomeIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    auto* source = sheet->findChild<QLabel*>(QStringLiteral("source"));
    ASSERT_NE(source, nullptr);
    EXPECT_GE(source->font().pointSizeF(), Fonts::minimumPoints);
    {
        // Its letters stand as tall as the callout size draws them, not at the least legible size.
        const QImage path = source->grab().toImage();
        const auto [top, bottom] = test::inkRows(path, path.rect(), test::groundOf(path, path.rect()), 120);
        ASSERT_GE(top, 0) << "the path is drawn";
        const double callout = QFontMetricsF(Fonts::style(TextStyle::callout)).tightBoundingRect(source->text()).height();
        EXPECT_GE(bottom - top + 1, callout - 1) << "the path's ink is " << bottom - top + 1 << " px tall";
    }
    const auto code = sheet->issues()[std::size_t(row)].issue;
    QTableWidgetItem* codeCell = sheet->table()->item(row, 2);
    EXPECT_TRUE(QFontInfo(codeCell->font()).fixedPitch());
    EXPECT_EQ(codeCell->foreground().color(), code.severity == core::Severity::error ? Palette::lossInk(sheet->palette())
                                                                                      : Palette::warningInk(sheet->palette()));
    {
        // The selected row's symbol is drawn in the selected text's colour, not in its severity's
        // (a dark triangle on the selection's blue).
        QTableWidget* table = sheet->table();
        const QImage mark = table->viewport()->grab(table->visualItemRect(table->item(row, 0))).toImage();
        const QColor ground = test::groundOf(mark, mark.rect());
        auto apart = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        QColor farthest = ground;
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                if (apart(mark.pixelColor(x, y), ground) > apart(farthest, ground)) farthest = mark.pixelColor(x, y);
        EXPECT_GT(apart(farthest, ground), 100) << "the symbol is drawn";
        EXPECT_LT(apart(farthest, table->palette().color(QPalette::HighlightedText)), 60)
            << "the selected row's symbol is " << farthest.name().toStdString();
    }
    const QImage box = sheet->excerpt()->grab().toImage();
    EXPECT_NE(box.pixelColor(box.width() / 2, 3), sheet->palette().color(QPalette::Window)) << "the excerpt's box is filled";
    saveShot(sheet, "import-report-broken");

    // Done closes the sheet and clears the outcome.
    sheet->accept();
    ASSERT_TRUE(test::spinUntil([&] { return !model.outcome(); }));
}

// While another flow of the library runs, the update sheet waits: its buttons are disabled, and
// neither Return nor Escape closes it; when the flow ends they work again.
TEST_F(LibraryWindow, TheUpdateSheetWaitsWhileTheLibraryIsBusy) {
    auto& model = app->model().dataLibraryModel();
    kit::StagedUpdate staged;
    staged.name = "Prices";
    staged.source.path = (scratch / "exports").string();
    staged.report.diff.old.fingerprint = "aaaa";
    staged.report.diff.fresh.fingerprint = "bbbb";
    UpdateSheet sheet(model, staged);
    sheet.show();
    ASSERT_EQ(sheet.buttonTitles(), (QStringList{"Cancel", "Import as New Entry", "Update"}));
    const auto enabled = [&] {
        QStringList out;
        for (const QString& title : sheet.buttonTitles())
            if (sheet.button(title)->isEnabled()) out << title;
        return out;
    };
    EXPECT_EQ(enabled(), sheet.buttonTitles());
    model.importFolder(fixture("import-good"));
    ASSERT_TRUE(model.busy());
    EXPECT_EQ(enabled(), QStringList{});
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(&sheet, key);
        EXPECT_TRUE(sheet.isVisible()) << "a key closed the sheet while busy: " << key;
    }
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 30000));
    EXPECT_EQ(enabled(), sheet.buttonTitles());
}

// "Import Again" on a failed import's report starts the import as the sheet closes, once.
TEST_F(LibraryWindow, ImportAgainStartsTheImportAsTheReportCloses) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    const auto folder = fixture("import-good");
    model.setOutcome(kit::ImportOutcome::make("import-good", folder, std::nullopt, std::nullopt, true,
                                              kit::ImportRetry::importFolder(folder)));
    ASSERT_TRUE(test::spinUntil([&] { return window->reportSheet() != nullptr; }));
    auto* sheet = window->reportSheet();
    ASSERT_NE(sheet->againButton(), nullptr);
    EXPECT_EQ(sheet->againButton()->text(), QStringLiteral("Import Again"));
    sheet->againButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && model.entries().size() == 1; }, 30000))
        << "the import never started";
    EXPECT_FALSE(model.retryAfterReport()) << "the retry is left for another report";
}

TEST_F(LibraryWindow, AmbiguousDatesAreAskedForInTheConvertSheet) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    window->offer(fixture("ohlcv-ambiguous"));
    auto* sheet = window->convertSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->convertButton()->isEnabled());
    EXPECT_TRUE(sheet->dateOrderWarning()->isHidden());

    // A bad exchange code disables converting, with its sentence.
    sheet->exchangeField()->setText("1X");
    emit sheet->exchangeField()->textEdited("1X");
    EXPECT_FALSE(sheet->convertButton()->isEnabled());
    EXPECT_EQ(sheet->codeProblem()->text().toStdString(), kit::ConversionSetup::exchangeProblem);
    sheet->exchangeField()->setText("");
    emit sheet->exchangeField()->textEdited("");
    ASSERT_TRUE(sheet->convertButton()->isEnabled());

    sheet->convertButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 30000));
    ASSERT_EQ(window->convertSheet(), sheet) << "the sheet stays up, asking for the order";
    EXPECT_FALSE(sheet->dateOrderWarning()->isHidden());
    EXPECT_FALSE(sheet->convertButton()->isEnabled());
    saveShot(sheet, "convert-sheet-date-order");

    // Shown, the sheet is as tall as its parts: each stands 16 px below the one before, none
    // stretched by height the sheet doesn't need, also once the question about the dates came in.
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->ensurePolished();
    sheet->adjustSize();
    sheet->show();
    QApplication::processEvents();
    {
        QLayout* column = sheet->layout();
        ASSERT_TRUE(column);
        int previousBottom = -1;
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem* item = column->itemAt(i);
            if (item->widget() && item->widget()->isHidden()) continue;
            const QRect at = item->geometry();
            if (previousBottom >= 0) EXPECT_NEAR(at.top() - previousBottom - 1, 16, 1) << "item " << i;
            previousBottom = at.bottom();
            // A title or sentence as tall as its lines at the sheet's width, no taller.
            if (auto* label = qobject_cast<QLabel*>(item->widget())) {
                const int lines = label->wordWrap() ? label->heightForWidth(at.width()) : label->sizeHint().height();
                EXPECT_LE(at.height(), lines + 2) << label->text().toStdString();
            }
        }
        EXPECT_NEAR(sheet->height() - previousBottom - 1, 24, 1);
        EXPECT_LE(sheet->height(), column->totalHeightForWidth(sheet->width()) + 2);
    }
    // "Nothing: these files only" reads as a secondary text after every edit and conversion the
    // sheet went through, not fainter with each.
    {
        const QImage drawn = sheet->addToText()->grab().toImage();
        const QColor ground = test::groundOf(drawn, drawn.rect());
        EXPECT_GE(test::strongestContrast(drawn, drawn.rect(), ground), 3.0);
    }
    sheet->hide();

    sheet->datesPicker()->setCurrentIndex(int(core::DateOrder::dmy));
    ASSERT_TRUE(sheet->convertButton()->isEnabled());
    sheet->convertButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && window->reportSheet(); }, 30000));
    EXPECT_EQ(window->entries()->count(), 1);
    ASSERT_TRUE(model.outcome());
    ASSERT_TRUE(model.outcome()->conversion);
    EXPECT_FALSE(model.outcome()->conversion->notes.empty());
}

TEST_F(LibraryWindow, AnUpdateShowsWhatItAddsThenTheSameDataIsUpToDate) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    const auto source = scratch / "src" / "Daily";
    std::filesystem::create_directories(source.parent_path());
    std::filesystem::copy(fixture("import-good"), source, std::filesystem::copy_options::recursive);
    auto flow = model.importFolder(source);
    ASSERT_TRUE(test::spinUntil([&] { return flow.isFinished(); }, 30000));
    model.setOutcome(std::nullopt);
    std::ofstream(source / "bars.csv", std::ios::app) << "10,2024-01-16,105,106,104,105.5,100000\n";

    auto staged = model.beginUpdate(*model.selectedEntry(), std::nullopt, std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return staged.isFinished() && window->updateSheet(); }, 30000));
    auto* sheet = window->updateSheet();
    EXPECT_FALSE(sheet->upToDate());
    EXPECT_TRUE(sheet->added().startsWith("Adds")) << sheet->added().toStdString();
    EXPECT_EQ(sheet->buttonTitles(), (QStringList{"Cancel", "Import as New Entry", "Update"}));
    const auto bars = model.selectedEntry()->bars;
    sheet->button("Update")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && !model.pendingUpdate(); }, 30000));
    EXPECT_GT(model.selectedEntry()->bars, bars);

    // The same data again is up to date: only Done, which discards the staged store.
    auto again = model.beginUpdate(*model.selectedEntry(), std::nullopt, std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return again.isFinished() && window->updateSheet(); }, 30000));
    EXPECT_TRUE(window->updateSheet()->upToDate());
    EXPECT_EQ(window->updateSheet()->buttonTitles(), QStringList{"Done"});
    window->updateSheet()->button("Done")->click();
    EXPECT_FALSE(model.pendingUpdate());
    EXPECT_FALSE(std::filesystem::exists(model.library().entryFolder("Daily") / "store.new"));
}

TEST(IssueExcerpt, TextsForLinesFilesAndMissingLines) {
    core::ImportIssue issue{"bars.csv", 1, core::Severity::error, "BAD", "m"};
    const std::filesystem::path file = "/data/bars.csv";
    EXPECT_EQ(ImportReportSheet::excerptText(issue, file, {{1, "id,date"}}), QStringLiteral("     1  id,date\nbars.csv"));
    issue.line = 2;
    EXPECT_EQ(ImportReportSheet::excerptText(issue, file, {{1, "id,date"}}),
              QStringLiteral("     1  id,date\n     2  (the file has no line 2 now)\nbars.csv"));
    issue.line = 0;
    EXPECT_EQ(ImportReportSheet::excerptText(issue, std::nullopt, {}), QString::fromUtf8("This isn\u2019t about one line of a file."));
    issue.line = 4;
    issue.file = "converted/XYZ.csv";
    EXPECT_EQ(ImportReportSheet::excerptText(issue, std::nullopt, {}),
              QString::fromUtf8("converted/XYZ.csv isn\u2019t among the files you brought: the import wrote it from them."));
}

// The excerpt as drawn: the line numbers fainter than the lines and set trailing in one column,
// the elision mark under them, the file's name in smaller print than the lines; without a file,
// only the sentence.
TEST(IssueExcerpt, NumbersFaintAndAlignedTheFileNameInSmallPrint) {
    IssueExcerpt excerpt;
    excerpt.setAttribute(Qt::WA_DontShowOnScreen);
    excerpt.resize(600, 120);
    excerpt.show();
    const core::ImportIssue issue{"bars.csv", 12, core::Severity::warning, "BAD_DATE", "m"};
    excerpt.setExcerpt(issue, std::filesystem::path("/data/bars.csv"),
                       {{1, "id,date,open,high,low,close,volume"}, {12, "10,2024-02-30,101,103,100.5,102.75,120000"}});
    QApplication::processEvents();
    EXPECT_EQ(excerpt.text(), ImportReportSheet::excerptText(issue, std::filesystem::path("/data/bars.csv"),
                                                             {{1, "id,date,open,high,low,close,volume"},
                                                              {12, "10,2024-02-30,101,103,100.5,102.75,120000"}}));
    const QImage picture = excerpt.grab().toImage();
    const QColor box = picture.pixelColor(excerpt.width() - 3, excerpt.height() / 2);
    // The ink of a child as drawn: its strongest contrast with the box, its ink's left, right,
    // top and bottom in the excerpt's coordinates.
    struct Ink {
        int strongest = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    };
    const auto inkOf = [&](QWidget* w) {
        Ink ink;
        const QRect r(w->mapTo(&excerpt, QPoint(0, 0)), w->size());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                const int d = std::abs(c.red() - box.red()) + std::abs(c.green() - box.green()) + std::abs(c.blue() - box.blue());
                if (d <= 40) continue;
                ink.strongest = std::max(ink.strongest, d);
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    };
    const auto numbers = excerpt.findChildren<QLabel*>(QStringLiteral("excerptNumber"));
    const auto texts = excerpt.findChildren<QLabel*>(QStringLiteral("excerptLine"));
    auto* file = excerpt.findChild<QLabel*>(QStringLiteral("excerptFile"));
    ASSERT_EQ(numbers.size(), 2);
    ASSERT_EQ(texts.size(), 2);
    ASSERT_NE(file, nullptr);
    const Ink first = inkOf(numbers[0]), second = inkOf(numbers[1]), line = inkOf(texts[0]), name = inkOf(file);
    ASSERT_GE(first.right, 0);
    ASSERT_GE(line.right, 0);
    EXPECT_LT(first.strongest, line.strongest) << "a line number draws as strong as its line";
    EXPECT_NEAR(first.right, second.right, 1) << "the numbers 1 and 12 end at one edge";
    EXPECT_LT(second.right, line.left) << "the number stands before its line";
    EXPECT_GE(line.left - numbers[0]->mapTo(&excerpt, QPoint(0, 0)).x(), 48) << "the number column is at least 48 wide";
    EXPECT_LT(name.bottom - name.top, line.bottom - line.top) << "the file's name is no smaller than the lines";
    EXPECT_GT(name.top, second.bottom) << "the file's name stands below the lines";

    // Without a file only the sentence shows; clearing leaves nothing.
    excerpt.setExcerpt(core::ImportIssue{"bars.csv", 0, core::Severity::error, "X", "m"}, std::nullopt, {});
    QApplication::processEvents();
    EXPECT_TRUE(excerpt.findChildren<QLabel*>(QStringLiteral("excerptNumber")).isEmpty());
    auto* sentence = excerpt.findChild<QLabel*>(QStringLiteral("excerptSentence"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->text(), excerpt.text());
    excerpt.clear();
    EXPECT_TRUE(excerpt.text().isEmpty());
    EXPECT_TRUE(excerpt.findChildren<QLabel*>().isEmpty());
}

// A line longer than the excerpt is wide wraps onto a second line and is cut there with an
// ellipsis; hovering it shows it whole. A short line stays as it is.
TEST(IssueExcerpt, ALongLineTakesTwoLinesCutWithAnEllipsis) {
    IssueExcerpt excerpt;
    excerpt.setAttribute(Qt::WA_DontShowOnScreen);
    excerpt.resize(600, 200);
    excerpt.show();
    QString longLine = QStringLiteral("10,2024-02-30");
    while (longLine.size() < 600) longLine += QStringLiteral(",101.25,103.5,100.5,102.75");
    const core::ImportIssue issue{"bars.csv", 12, core::Severity::warning, "BAD_DATE", "m"};
    excerpt.setExcerpt(issue, std::filesystem::path("/data/bars.csv"),
                       {{1, "id,date,open,high,low,close,volume"}, {12, longLine.toStdString()}});
    QApplication::processEvents();
    const auto texts = excerpt.findChildren<QLabel*>(QStringLiteral("excerptLine"));
    ASSERT_EQ(texts.size(), 2);
    QLabel* header = texts[0]->toolTip().startsWith("id,") ? texts[0] : texts[1];
    QLabel* line = header == texts[0] ? texts[1] : texts[0];
    EXPECT_EQ(header->text(), QStringLiteral("id,date,open,high,low,close,volume"));
    EXPECT_EQ(line->toolTip(), longLine);
    const QStringList shown = line->text().split(QLatin1Char('\n'));
    EXPECT_EQ(shown.size(), 2) << line->text().toStdString();
    EXPECT_TRUE(shown.back().endsWith(QChar(0x2026))) << shown.back().toStdString();
    EXPECT_TRUE(longLine.startsWith(shown.front()));
    const QFontMetrics m(line->font());
    EXPECT_LE(line->height(), 2 * m.lineSpacing() + 2);
    EXPECT_GE(line->height(), 2 * m.lineSpacing());
    for (const QString& row : shown) EXPECT_LE(m.horizontalAdvance(row), line->contentsRect().width()) << row.toStdString();
}

TEST_F(LibraryWindow, AWindowOpenedOnAnExistingEntryShowsItsFacts) {
    auto& model = app->model().dataLibraryModel();
    auto flow = model.importFolder(fixture("import-good"));
    ASSERT_TRUE(test::spinUntil([&] { return flow.isFinished(); }, 30000));
    auto* window = app->showDataLibrary();
    window->resize(1280, 800);
    test::spinFor(50);
    auto labels = window->detail()->findChildren<QLabel*>();
    bool securities = false;
    for (auto* l : labels) securities |= l->text() == "Securities" && l->isVisible();
    EXPECT_TRUE(securities);
}

// Export Diagnostics… asks where to save the zip in a panel of its own words: titled "Export
// Diagnostics", proposing the entry's zip, its button "Export".
TEST_F(LibraryWindow, ExportDiagnosticsAsksWithItsOwnPrompt) {
    auto& model = app->model().dataLibraryModel();
    auto flow = model.importFolder(fixture("import-good"));
    ASSERT_TRUE(test::spinUntil([&] { return flow.isFinished(); }, 30000));
    auto* window = app->showDataLibrary();
    ASSERT_TRUE(test::spinUntil([&] { return model.selectedEntry().has_value() && window->diagnosticsButton()->isEnabled(); }, 10000));
    QString prompt, title, proposed;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        poll.stop();
        prompt = panel->labelText(QFileDialog::Accept);
        title = panel->windowTitle();
        if (auto* field = panel->findChild<QLineEdit*>()) proposed = field->text();
        panel->reject();
    });
    poll.start(20);
    window->diagnosticsButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !prompt.isEmpty(); }, 10000)) << "no save panel";
    EXPECT_EQ(prompt.toStdString(), "Export");
    EXPECT_TRUE(title.startsWith(QStringLiteral("Export Diagnostics"))) << title.toStdString();
    EXPECT_EQ(proposed.toStdString(), "Quillmar diagnostics " + model.selectedEntry()->name + ".zip");
}

TEST_F(LibraryWindow, ChosenFoldersAndFilesGoWhereTheyBelong) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    std::vector<QString> titles;
    std::vector<std::filesystem::path> chosen;
    DataLibraryWindow::Panels panels;
    panels.open = [&](const QString& title, const QString&, const QString&, bool) {
        titles.push_back(title);
        return chosen;
    };
    window->setPanels(panels);

    // Two folders: the sheet takes one at a time.
    chosen = {fixture("ohlcv-ambiguous"), fixture("import-good")};
    window->convertFolder();
    EXPECT_EQ(window->failure(), QString::fromUtf8(DataLibraryWindow::convertOneFolder));
    EXPECT_EQ(window->convertSheet(), nullptr);
    window->setFailure({});
    EXPECT_EQ(window->failure(), QString());

    // A cancelled panel changes nothing.
    chosen = {};
    window->convertFutures();
    EXPECT_EQ(window->convertSheet(), nullptr);
    EXPECT_FALSE(model.failure());

    // One folder opens the convert sheet, futures off from "Per-Symbol Files…", on from "Futures Contracts…".
    chosen = {fixture("ohlcv-ambiguous")};
    window->convertFolder();
    ASSERT_TRUE(model.conversion());
    EXPECT_FALSE(model.conversion()->futures);
    ASSERT_NE(window->convertSheet(), nullptr);
    window->convertSheet()->reject();
    ASSERT_TRUE(test::spinUntil([&] { return !model.conversion(); }));
    window->convertFutures();
    ASSERT_TRUE(model.conversion());
    EXPECT_TRUE(model.conversion()->futures);
    EXPECT_EQ(titles, (std::vector<QString>{"Import Per-Symbol Files", "Import Futures Contracts", "Import Per-Symbol Files",
                                            "Import Futures Contracts"}));
    window->convertSheet()->reject();
}

TEST_F(LibraryWindow, TheConvertSheetAddsToAnImportFolderOnlyWhileOneIsChosen) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    window->offer(fixture("ohlcv-ambiguous"));
    auto* sheet = window->convertSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->addToText()->text(), "Nothing: these files only");
    EXPECT_EQ(sheet->addToChooseButton()->text(), QString::fromUtf8("Choose\u2026"));
    EXPECT_TRUE(sheet->addToClearButton()->isHidden());

    std::optional<std::filesystem::path> answer;
    QString asked;
    sheet->setFolderChooser([&](const QString& title, const QString&) {
        asked = title;
        return answer;
    });
    sheet->chooseWith();  // cancelled
    EXPECT_EQ(asked, "Add to an Import Folder");
    EXPECT_FALSE(model.conversion()->with);
    answer = fixture("import-good");
    sheet->chooseWith();
    ASSERT_TRUE(model.conversion()->with);
    EXPECT_EQ(*model.conversion()->with, fixture("import-good"));
    EXPECT_TRUE(sheet->addToText()->toolTip().endsWith("import-good"));
    EXPECT_EQ(sheet->addToChooseButton()->text(), QString::fromUtf8("Change\u2026"));
    EXPECT_FALSE(sheet->addToClearButton()->isHidden());
    sheet->addToClearButton()->click();
    EXPECT_FALSE(model.conversion()->with);
    EXPECT_TRUE(sheet->addToClearButton()->isHidden());
    sheet->reject();
}

// The rates note joins the caveats while pairs are listed; a code the check refuses shows in a
// warning callout; the folder is a dimmed line; while the conversion runs Cancel waits with the rest.
TEST_F(LibraryWindow, TheConvertSheetNotesRatesForPairsAndWarnsOfCodes) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    window->offer(fixture("ohlcv-ambiguous"));
    auto* sheet = window->convertSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->show();
    QApplication::processEvents();
    ASSERT_NE(sheet->ratesNote(), nullptr);
    EXPECT_EQ(sheet->ratesNote()->text().toStdString(), core::ConvertReport::ratesNote());
    EXPECT_FALSE(sheet->ratesNote()->isVisibleTo(sheet));
    for (const auto& [typed, shown] : std::vector<std::pair<QString, bool>>{{"EURUSD", true}, {"  \t ", false}, {"eurusd, audusd", true}, {"", false}}) {
        sheet->forexField()->setText(typed);
        emit sheet->forexField()->textEdited(typed);
        EXPECT_EQ(sheet->ratesNote()->isVisibleTo(sheet), shown) << typed.toStdString();
    }

    EXPECT_FALSE(sheet->codeProblemCallout()->isVisibleTo(sheet));
    sheet->exchangeField()->setText("1X");
    emit sheet->exchangeField()->textEdited("1X");
    auto* callout = qobject_cast<Callout*>(sheet->codeProblemCallout());
    ASSERT_NE(callout, nullptr);
    EXPECT_TRUE(callout->isVisibleTo(sheet));
    EXPECT_EQ(callout->severity(), kit::NoticeKind::warning);
    EXPECT_EQ(callout->titleLabel(), nullptr);
    EXPECT_EQ(sheet->codeProblem()->text().toStdString(), kit::ConversionSetup::exchangeProblem);
    sheet->exchangeField()->setText("");
    emit sheet->exchangeField()->textEdited("");
    EXPECT_FALSE(callout->isVisibleTo(sheet));

    QLabel* source = sheet->sourceLabel();
    EXPECT_EQ(source->palette().color(QPalette::WindowText), Palette::secondary(sheet->palette()));
    EXPECT_TRUE(source->toolTip().endsWith("ohlcv-ambiguous"));

    ASSERT_TRUE(sheet->cancelButton()->isEnabled());
    sheet->convertButton()->click();
    ASSERT_TRUE(model.busy());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy(); }, 30000));
    ASSERT_EQ(window->convertSheet(), sheet);
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    sheet->reject();
}

// The quality section while it loads shows a spinner beside its sentence; a load that fails shows
// the engine's words as a sentence in an error callout, with no findings.
TEST_F(LibraryWindow, AFailedQualityLoadShowsItsSentenceInAnErrorCallout) {
    kit::DataEntry gone;
    gone.name = "Gone";
    gone.fingerprint = std::string(64, 'a');
    DataEntryDetail detail(app->model().library(), app->model().engine());
    detail.resize(900, 700);
    detail.setAttribute(Qt::WA_DontShowOnScreen);
    detail.QScrollArea::show();
    detail.show(gone);
    ASSERT_TRUE(detail.quality().loading());
    EXPECT_TRUE(detail.qualityChecking()->isVisibleTo(&detail));
    EXPECT_EQ(detail.qualityState()->text(), QString::fromUtf8("Checking data quality\u2026"));
    EXPECT_FALSE(detail.qualityFailure()->isVisibleTo(&detail));
    ASSERT_TRUE(test::spinUntil([&] { return !detail.quality().loading(); }, 30000));
    ASSERT_TRUE(detail.quality().failure());
    auto* callout = qobject_cast<Callout*>(detail.qualityFailure());
    ASSERT_NE(callout, nullptr);
    EXPECT_TRUE(callout->isVisibleTo(&detail));
    EXPECT_EQ(callout->severity(), kit::NoticeKind::error);
    EXPECT_EQ(callout->titleLabel(), nullptr);
    auto* sentence = qobject_cast<QLabel*>(callout->content());
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->text().toStdString(), *detail.quality().failure());
    EXPECT_TRUE(sentence->text().endsWith('.'));
    EXPECT_FALSE(detail.qualityChecking()->isVisibleTo(&detail));
    EXPECT_FALSE(detail.qualityState()->isVisibleTo(&detail));
    EXPECT_FALSE(detail.findings()->isVisibleTo(&detail));

    // The fingerprint's copy button: its symbol alone, named for assistive technologies; a click
    // leaves just the fingerprint on the clipboard.
    auto* copy = detail.findChild<QToolButton*>(QStringLiteral("copy-fingerprint"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->text().isEmpty() || copy->toolButtonStyle() == Qt::ToolButtonIconOnly);
    EXPECT_FALSE(copy->icon().isNull());
    EXPECT_TRUE(copy->autoRaise());
    EXPECT_EQ(copy->accessibleName(), "Copy Fingerprint");
    EXPECT_EQ(copy->toolTip(), "Copy the fingerprint");
    QApplication::clipboard()->setText("something else");
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), gone.fingerprint);
}

TEST_F(LibraryWindow, TheDeleteQuestionDeletesOnlyWhenAnswered) {
    auto& model = app->model().dataLibraryModel();
    auto flow = model.importFolder(fixture("import-good"));
    ASSERT_TRUE(test::spinUntil([&] { return flow.isFinished(); }, 30000));
    model.setOutcome(std::nullopt);
    auto* window = app->showDataLibrary();
    ASSERT_EQ(window->entries()->count(), 1);

    // The list's Delete key asks about the selected entry.
    window->entries()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(window->entries(), &press);
    auto* question = window->deleteQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QString::fromUtf8("Move \u201Cimport-good\u201D to the Trash?"));
    EXPECT_EQ(question->informativeText(),
              QString::fromUtf8("Projects that use this data can\u2019t run until you choose other data. Runs made from "
                                "it keep their results."));
    ASSERT_TRUE(window->confirmingDelete());
    // In the look of the application's other Trash questions: Return cancels, and the words keep a
    // readable width beside the symbol.
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(test::spinUntil([&] { return question->isVisible(); }));
    auto* words = question->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(words, nullptr);
    EXPECT_GE(words->width(), 380);
    question->reject();
    ASSERT_TRUE(test::spinUntil([&] { return !window->deleteQuestion(); }));
    EXPECT_FALSE(window->confirmingDelete());
    window->reload();
    EXPECT_EQ(window->entries()->count(), 1);

    // With nothing selected, Delete raises no question.
    model.setSelection(std::string("no such entry"));
    EXPECT_TRUE(window->selectState()->isVisibleTo(window));
    window->deleteButton()->click();
    EXPECT_EQ(window->deleteQuestion(), nullptr);
    EXPECT_FALSE(window->confirmingDelete());
}

TEST_F(LibraryWindow, TheEmptyLibraryIsPictured) {
    auto* window = app->showDataLibrary();
    saveShot(window, "data-library-empty");
    EXPECT_TRUE(window->emptyState()->isVisibleTo(window));
}

}  // namespace

TEST_F(LibraryWindow, FuturesContractsBecomeAnEntryWhoseReportListsTheChainsAndRolls) {
    auto* window = app->showDataLibrary();
    auto& model = app->model().dataLibraryModel();
    model.beginConversion(fixture("futures"), true);
    auto* sheet = window->convertSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(model.conversion());
    EXPECT_TRUE(model.conversion()->futures);
    ASSERT_TRUE(sheet->convertButton()->isEnabled());
    sheet->convertButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !model.busy() && window->reportSheet(); }, 60000)) << window->failure().toStdString();
    EXPECT_EQ(window->convertSheet(), nullptr);
    EXPECT_EQ(window->entries()->count(), 1);
    ASSERT_TRUE(model.outcome() && model.outcome()->conversion);
    const auto& conversion = *model.outcome()->conversion;
    ASSERT_TRUE(conversion.chains);
    ASSERT_EQ(conversion.chains->size(), 1u);
    EXPECT_EQ(conversion.chains->front().root, "ES");
    EXPECT_EQ(conversion.chains->front().rolls, 1);
    // The sheet lists the chain: its root in the code font, beside it in words its contracts and
    // rolls in the secondary colour, on one line.
    auto* sheetShown = window->reportSheet();
    const auto roots = sheetShown->findChildren<QLabel*>("chainRoot");
    const auto words = sheetShown->findChildren<QLabel*>("chainWords");
    ASSERT_EQ(roots.size(), 1);
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(roots.front()->text(), QStringLiteral("ES"));
    EXPECT_TRUE(QFontInfo(roots.front()->font()).fixedPitch());
    EXPECT_TRUE(words.front()->text().contains("2 contracts")) << words.front()->text().toStdString();
    EXPECT_TRUE(words.front()->text().contains("1 roll")) << words.front()->text().toStdString();
    EXPECT_EQ(words.front()->palette().color(QPalette::WindowText), app::Palette::secondary(sheetShown->palette()));
    sheetShown->show();
    QApplication::processEvents();
    const QPoint rootAt = roots.front()->mapTo(sheetShown, QPoint(0, 0));
    const QPoint wordsAt = words.front()->mapTo(sheetShown, QPoint(0, 0));
    EXPECT_GT(wordsAt.x(), rootAt.x() + roots.front()->fontMetrics().horizontalAdvance("ES"));
    EXPECT_LT(std::abs((wordsAt.y() + words.front()->height() / 2) - (rootAt.y() + roots.front()->height() / 2)), 4);
}
