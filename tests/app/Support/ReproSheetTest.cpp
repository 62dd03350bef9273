// The reproduce sheet and its difference rows: the words of each verdict and file, the changed
// cells of a CSV record, and a check stopped from the sheet against the real engine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/Design/ElidedLabel.h"
#include "app/Support/DifferenceRow.h"
#include "app/Support/ReproSheet.h"
#include "kit/Engine/EngineClient.h"
#include "support/SampleRun.h"
#include "support/ScratchDir.h"

using namespace qm;
using qm::app::DifferenceRow;
using qm::app::ReproSheet;
using qm::app::ReproVerdictView;

namespace {

// Checks the words and the layout of a reproduction's outcome, and then a real check from its
// start to a stop and to its end. Most tests build core::ReproFile or core::ReproResult values by
// hand, pass them to the text functions or to a widget, and read the labels back by object name.
// The flow test instead makes a store and a run in a scratch folder and lets EngineClient work on
// them. Loading rows and answers from the engine need the event loop, so tests wait by pumping it.
// The default locale is shared by the whole process and set by a fixture.
bool spin(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is asked once more after the loop, so one that came true during the last pass
    // still counts; a time-out returns false and fails the caller's assertion.
    return done();
}

core::ReproFile csvFile(const std::string& name, int64_t saved, int64_t now, std::optional<std::string> a,
                        std::optional<std::string> b) {
    core::ReproFile f;
    f.file = name;
    f.status = core::ReproFileStatus::different;
    f.csv = core::ReproFile::CSV{{saved, now}, 42, std::move(a), std::move(b)};
    return f;
}

// The search goes through all descendants, so nested labels are found too. Without a match the
// list is empty, and a comparison fails instead of reading through a null label.
QStringList labelTexts(QWidget& w, const QString& name) {
    QStringList out;
    for (auto* l : w.findChildren<QLabel*>(name)) out << l->text();
    return out;
}

// Expected texts such as "12,000" and "Mar 5, 2024" depend on the default locale, so tests that
// compare formatted numbers or dates run in this fixture. The default outlives a test, which is
// why it is set back to the system's afterwards.
class English : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST_F(English, DifferenceHeadlinesByStatus) {
    // The last three members are the CSV, JSON and byte details, in that order. A missing or new
    // file has none of them.
    core::ReproFile gone{"orders.csv", core::ReproFileStatus::missing, {}, {}, {}};
    core::ReproFile added{"notes.json", core::ReproFileStatus::newFile, {}, {}, {}};
    core::ReproFile bytes{"equity.bin", core::ReproFileStatus::different, {}, {}, core::ReproFile::Bytes{{12000, 12500}, {"a", "b"}}};
    EXPECT_EQ(DifferenceRow::headline(gone), QStringLiteral("orders.csv isn\u2019t written any more"));
    EXPECT_EQ(DifferenceRow::headline(added), QStringLiteral("notes.json is new"));
    EXPECT_EQ(DifferenceRow::headline(bytes), QStringLiteral("equity.bin: 12,000 bytes saved, 12,500 now"));
    EXPECT_EQ(DifferenceRow::headline(csvFile("daily.csv", 2500, 2500, "a", "b")),
              QStringLiteral("daily.csv: line 42 differs (2,500 rows)"));
    // Equal row counts are said once, as above; counts that differ are both named.
    EXPECT_EQ(DifferenceRow::headline(csvFile("daily.csv", 2500, 2499, "a", "b")),
              QStringLiteral("daily.csv: line 42 differs (2,500 rows saved, 2,499 now)"));
    EXPECT_EQ(DifferenceRow::help(csvFile("t.csv", 1, 1, std::nullopt, "x")),
              QStringLiteral("t.csv: line 42 differs (1 rows). Saved: (none). Now: x."));
}

TEST_F(English, ExcerptsCutTwentyFourSharedCharactersBeforeTheDifference) {
    const QString shared = QStringLiteral("0123456789abcdefghijklmnopqrst");  // 30 characters
    // The texts part after 30 characters. The last 24 of those stay as context, so 30 - 24 = 6 are
    // dropped and the ellipsis stands for them.
    auto [a, b] = DifferenceRow::excerpts(shared + "X", shared + "Y");
    EXPECT_EQ(*a, QStringLiteral("\u2026") + shared.mid(6) + "X");
    EXPECT_EQ(*b, QStringLiteral("\u2026") + shared.mid(6) + "Y");
    // With only one side there is no point of difference to cut towards: the text stays whole and
    // the other excerpt stays empty.
    auto [c, d] = DifferenceRow::excerpts(QStringLiteral("short,1"), std::nullopt);
    EXPECT_EQ(*c, QStringLiteral("short,1"));
    EXPECT_FALSE(d);
}

// A key reads as its column's name and its value. A trailing "_id" is dropped and other
// underscores become spaces, so "order_seq_id" gives "order seq"; a date is written in the
// locale's form.
TEST_F(English, KeysAndJsonValues) {
    EXPECT_EQ(DifferenceRow::keyText({"trade_id", "17", {}}), QStringLiteral("trade 17"));
    EXPECT_EQ(DifferenceRow::keyText({"date", "2024-03-05", {}}), QStringLiteral("Mar 5, 2024"));
    EXPECT_EQ(DifferenceRow::keyText({"seq", "4", {}}), QStringLiteral("seq 4"));
    EXPECT_EQ(DifferenceRow::keyText({"order_seq_id", "4", {}}), QStringLiteral("order seq 4"));

    auto v = [](const char* json) { return std::optional<core::JSONValue>(core::JSONValue(core::parseJson(json))); };
    // A value that is absent and one that is JSON null read the same.
    EXPECT_EQ(DifferenceRow::valueTexts(std::nullopt, v("null")), std::make_pair(QStringLiteral("none"), QStringLiteral("none")));
    EXPECT_EQ(DifferenceRow::valueTexts(v("true"), v("\"x\"")), std::make_pair(QStringLiteral("true"), QStringLiteral("x")));
    EXPECT_EQ(DifferenceRow::valueTexts(v("[1]"), v("1234.5")), std::make_pair(QStringLiteral("\u2026"), QStringLiteral("1,234.5")));
    // These differ only in the eleventh decimal. Rounding them to fewer digits would show two
    // equal texts for a changed value.
    EXPECT_EQ(DifferenceRow::valueTexts(v("1.23456789012"), v("1.23456789013")),
              std::make_pair(QStringLiteral("1.23456789012"), QStringLiteral("1.23456789013")));
}

TEST_F(English, AChangedTradeShowsItsPricesAsDecimalsNotMillionths) {
    test::ScratchDir dir("difference-prices");
    // The two lines given to the row carry no column names; the header in this file supplies them,
    // entry_px among them.
    std::ofstream(dir / "trades.csv") << "trade_id,id,dir,entry_date,entry_px,qty\n7,2,LONG,2024-03-05,46710000,100\n";
    auto trade = csvFile("trades.csv", 1, 1, "7,2,LONG,2024-03-05,467100007,100", "7,2,LONG,2024-03-05,46710000,100");
    DifferenceRow row(trade, dir.path());
    ASSERT_TRUE(spin([&] { return row.loaded(); }));
    ASSERT_TRUE(row.row());
    // Prices are stored in millionths: 467100007 is 467.100007, and 46710000 is 46.71 with its
    // trailing zeros dropped.
    EXPECT_EQ(labelTexts(row, QStringLiteral("saved")), QStringList{QStringLiteral("467.100007")});
    EXPECT_EQ(labelTexts(row, QStringLiteral("now")), QStringList{QStringLiteral("46.71")});
}

TEST_F(English, RowsShowCellsOrValuesAndCountTheRest) {
    test::ScratchDir dir("difference-row");
    std::ofstream(dir / "wide.csv") << "k,a,b,c,d,e,f,g\nk1,1,1,1,1,1,1,1\n";
    // Columns a to g change, seven cells in all. Six are shown and the seventh is counted; k is
    // the same on both sides and names the record.
    auto seven = csvFile("wide.csv", 1, 1, "k1,1,1,1,1,1,1,1", "k1,2,2,2,2,2,2,2");
    DifferenceRow cells(seven, dir.path());
    ASSERT_TRUE(spin([&] { return cells.loaded(); }));
    ASSERT_TRUE(cells.row());
    EXPECT_EQ(cells.findChildren<QLabel*>(QStringLiteral("saved")).size(), 6);
    EXPECT_EQ(labelTexts(cells, QStringLiteral("more")), QStringList{QStringLiteral("and 1 more")});
    EXPECT_EQ(labelTexts(cells, QStringLiteral("key")), QStringList{QStringLiteral("k k1")});

    // Without a folder nothing is read: the headline and the two lines.
    DifferenceRow plain(seven, std::nullopt);
    // No spin is needed here: with nothing to read, the row counts as loaded as soon as it is
    // built.
    EXPECT_TRUE(plain.loaded());
    EXPECT_FALSE(plain.row());
    EXPECT_EQ(labelTexts(plain, QStringLiteral("headline")), QStringList{DifferenceRow::headline(seven)});
    EXPECT_EQ(labelTexts(plain, QStringLiteral("saved-line")).size(), 1);

    core::ReproFile json{"summary.json", core::ReproFileStatus::different, {}, core::ReproFile::JSON{{}, 3}, {}};
    // Eight values are listed, and the 3 above says that three more were left out before. The row
    // shows six, so the rest is 2 + 3 = 5.
    for (int i = 0; i < 8; ++i)
        json.json->values.push_back({"k" + std::to_string(i), core::JSONValue(core::Json(i)), core::JSONValue(core::Json(i + 1))});
    DifferenceRow values(json, dir.path());
    EXPECT_EQ(values.findChildren<QLabel*>(QStringLiteral("now")).size(), 6);
    EXPECT_EQ(labelTexts(values, QStringLiteral("more")), QStringList{QStringLiteral("and 5 more")});

    json.json->values.clear();
    json.json->more = 0;
    DifferenceRow none(json, dir.path());
    EXPECT_EQ(labelTexts(none, QStringLiteral("headline")), QStringList{QStringLiteral("summary.json")});
}

TEST_F(English, VerdictSentences) {
    core::ReproResult r;
    // The version that made the result is unknown, which the provenance sentence below writes as
    // "?".
    r.engine = {std::nullopt, "0.2.0"};
    // One file is marked different throughout, yet the first sentence says all came out the same:
    // the sentence follows the verdict, not the files' statuses.
    r.files = {{"a.csv", core::ReproFileStatus::same, {}, {}, {}}, {"b.csv", core::ReproFileStatus::different, {}, {}, {}}};
    r.verdict = core::ReproVerdict::identical;
    EXPECT_EQ(ReproVerdictView::detail(r, "run"), QStringLiteral("All 2 files came out the same, on the same data, with engine 0.2.0."));
    // This stays set for the rest of the test; the provenance sentence is expected without the day
    // all the same.
    r.data = core::ReproResult::Through{*core::Day::fromIso("2024-03-05")};
    EXPECT_EQ(ReproVerdictView::detail(r, "run"),
              QStringLiteral("All 2 files came out the same, on the project\u2019s data as it stood on Mar 5, 2024, before its "
                             "update, with engine 0.2.0."));
    r.verdict = core::ReproVerdict::provenance;
    EXPECT_EQ(ReproVerdictView::detail(r, "run"),
              QStringLiteral("Made by engine ?; this is 0.2.0. Only the version stamp in the manifest differs."));
    r.verdict = core::ReproVerdict::different;
    EXPECT_TRUE(ReproVerdictView::detail(r, "run").startsWith(QStringLiteral("1 of 2 files came out differently with engine 0.2.0.")));
    EXPECT_TRUE(ReproVerdictView::detail(r, "run").endsWith(QStringLiteral("tell support with Report a Wrong Result.")));
    // The word for the kind of result also picks the advice: a run is sent to Report a Wrong
    // Result, a walk-forward is not.
    EXPECT_TRUE(ReproVerdictView::detail(r, "walk-forward").endsWith(QStringLiteral("tell support, with the folder.")));

    // Other data: named, with the day it ran to, where the data library knows it.
    r.verdict = core::ReproVerdict::data;
    EXPECT_EQ(ReproVerdictView::detail(r, "run"),
              QStringLiteral("This run was made on other data than the project\u2019s now, so nothing was run. Open the "
                             "data it was made on to check it."));
    EXPECT_EQ(ReproVerdictView::detail(r, "run", kit::ReproModel::MadeOn{"Sample", core::Day::fromIso("2024-12-12")}),
              QStringLiteral("This run was made on \u201cSample\u201d as of Dec 12, 2024, other data than the project\u2019s "
                             "now, so nothing was run. Open that data to check it."));
    EXPECT_EQ(ReproVerdictView::detail(r, "search", kit::ReproModel::MadeOn{"Mine", std::nullopt}),
              QStringLiteral("This search was made on \u201cMine\u201d, other data than the project\u2019s now, so nothing "
                             "was run. Open that data to check it."));

    // Only a different result lists its files.
    for (auto verdict : {core::ReproVerdict::identical, core::ReproVerdict::data, core::ReproVerdict::different}) {
        r.verdict = verdict;
        // The folder doesn't exist, which is no matter, as only the rows are counted. Of the two
        // files just b.csv differs, so the different verdict gives one row.
        ReproVerdictView view(r, QStringLiteral("run"), "/nowhere");
        EXPECT_EQ(view.findChildren<DifferenceRow*>().size(), verdict == core::ReproVerdict::different ? 1 : 0);
    }
}

TEST(ReproSheetWords, SubtitleAndProgress) {
    // These models are never given a client, so the texts are those of a check that has not begun.
    kit::ReproModel unnamed(kit::ReproModel::Kind::walkForward, "momentum", std::nullopt, "/x");
    EXPECT_EQ(ReproSheet::subtitle(unnamed), QStringLiteral("momentum"));
    EXPECT_TRUE(ReproSheet::progressLabel(unnamed).isEmpty());
    ReproSheet sheet(std::make_shared<kit::ReproModel>(kit::ReproModel::Kind::run, "a", std::nullopt, "/x"));
    EXPECT_EQ(sheet.button()->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(sheet.progressBar());
    EXPECT_EQ(sheet.progressBar()->maximum(), 0);  // indefinite before any progress
}

TEST(ReproSheetFlow, StopInTheSheetStopsTheCheckAndDoneCloses) {
    test::ScratchDir dir("repro-sheet");
    ASSERT_TRUE(test::synthSmallStore(dir / "store"));
    ASSERT_TRUE(test::runRsi2Pullback(dir / "store", dir / "run"));
    qputenv("QUILLMAR_HOME", QByteArray::fromStdString(dir.path().string()));
    kit::EngineClient client(QString(QM_QLM_PATH), QString::fromStdString((dir / "engine.log").string()));
    auto opened = client.open(QString::fromStdString((dir / "store").string()));
    ASSERT_TRUE(spin([&] { return opened.isFinished(); }));
    // The engine is kept busy for two seconds, and the next line waits until that job is the
    // current one. The check asked for below is then still unfinished when Escape comes.
    auto sleeping = client.debugSleep(2000);
    ASSERT_TRUE(spin([&] { return client.currentJob().has_value(); }, 5000));

    auto model = std::make_shared<kit::ReproModel>(kit::ReproModel::Kind::run, "rsi2_pullback", std::nullopt, dir / "run");
    ReproSheet sheet(model);
    model->check(client);
    ASSERT_TRUE(sheet.button()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Escape);  // Escape stops; the sheet stays
    ASSERT_TRUE(spin([&] { return !model->running(); }));
    EXPECT_TRUE(model->cancelled());
    EXPECT_EQ(sheet.button()->text(), QStringLiteral("Done"));
    EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("stopped")).size(), 1);
    EXPECT_EQ(sheet.result(), 0);

    // A new check of the same run, to its end.
    auto again = std::make_shared<kit::ReproModel>(kit::ReproModel::Kind::run, "rsi2_pullback", std::nullopt, dir / "run");
    ReproSheet second(again);
    again->check(client);
    ASSERT_TRUE(spin([&] { return !again->running(); }));
    ASSERT_TRUE(again->result());
    // The button may change only after the model has its result, so it gets a wait of its own.
    ASSERT_TRUE(spin([&] { return second.button()->text() == QStringLiteral("Done"); }, 5000));
    EXPECT_EQ(labelTexts(second, QStringLiteral("verdict-title")), QStringList{QStringLiteral("Reproduced byte for byte")});
    QTest::mouseClick(second.button(), Qt::LeftButton);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    spin([&] { return client.shutdown().isFinished(); }, 5000);
}

// A row's saved and new lines at any width: each stays inside the row, drawn whole when it fits
// and otherwise cut after a whole letter with an ellipsis, never a letter cut in half at the edge.
TEST_F(English, SavedAndNewLinesAreCutAtALettersEndAtAnyWidth) {
    // The lines part after 75 of their 84 characters, at 190.11 against 190.12, so the difference
    // sits at the end that a cut takes away first.
    const std::string saved = "2024-03-05,AAPL,LONG,100,187.42,187.91,0.26,EXIT_SIGNAL,12,2024-03-19,190.11,+269.00";
    const std::string now = "2024-03-05,AAPL,LONG,100,187.42,187.91,0.26,EXIT_SIGNAL,12,2024-03-19,190.12,+270.00";
    DifferenceRow row(csvFile("trades.csv", 40, 40, saved, now), std::nullopt);
    row.show();
    for (int width : {900, 420, 260, 160}) {
        SCOPED_TRACE(width);
        // Qt returns -1 from heightForWidth when a widget's height doesn't depend on its width;
        // 120 stands in for that.
        row.resize(width, row.heightForWidth(width) > 0 ? row.heightForWidth(width) : 120);
        // The layout hands out the new widths while events are processed; measuring before that
        // would see the old ones.
        QCoreApplication::processEvents();
        for (const char* name : {"saved-line", "now-line"}) {
            auto* line = row.findChild<app::ElidedLabel*>(QString::fromLatin1(name));
            ASSERT_NE(line, nullptr) << name;
            const QString shown = line->shownText();
            // A label's own coordinates start at its parent's layout position, so its right edge
            // is mapped to the row before the two are compared.
            EXPECT_LE(line->mapTo(&row, QPoint(line->width(), 0)).x(), row.width()) << name << " runs past the row";
            EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width()) << name;
            if (shown == line->text()) continue;
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            // Without its last character, the ellipsis, the shown text must be an unbroken
            // beginning of the whole one.
            EXPECT_TRUE(line->text().startsWith(shown.chopped(1))) << shown.toStdString();
        }
    }
    EXPECT_NE(row.findChild<app::ElidedLabel*>(QStringLiteral("saved-line"))->shownText(),
              row.findChild<app::ElidedLabel*>(QStringLiteral("saved-line"))->text())
        << "at the narrowest the line is cut";
}

// The changed values of a file, each on one line, at any width: a value too long for the row is
// cut after a whole letter with an ellipsis (whole on hover), and nothing on the line runs past
// the row's edge, where the sheet would cut a letter in half.
TEST_F(English, ChangedValuesAreCutAtALettersEndAtAnyWidth) {
    // The two values share 63 characters and differ in the 64th, the last.
    const std::string saved(64, 'a'), now = std::string(63, 'a') + "b";
    core::ReproFile json{"manifest.json", core::ReproFileStatus::different, {}, core::ReproFile::JSON{{}, 0}, {}};
    json.json->values.push_back({"data_fingerprint", core::JSONValue(core::Json(saved)), core::JSONValue(core::Json(now))});
    json.json->values.push_back({"engine", core::JSONValue(core::Json("0.1.0")), core::JSONValue(core::Json("0.1.1"))});
    // In a sheet the row is as wide as the sheet's column, whatever it would like.
    QWidget sheet;
    sheet.resize(1400, 200);
    // The parent owns the row and deletes it. It has no layout, so the widths set below are kept.
    auto* rowWidget = new DifferenceRow(json, std::nullopt, &sheet);
    DifferenceRow& row = *rowWidget;
    sheet.show();
    bool cut = false;
    for (int width : {1400, 512, 300}) {
        SCOPED_TRACE(width);
        row.setGeometry(0, 0, width, row.sizeHint().height());
        QCoreApplication::processEvents();
        const auto labels = row.findChildren<QLabel*>();
        // One label for the file and four for each of the two values: 1 + 2 * 4 = 9.
        ASSERT_EQ(labels.size(), 9);  // the file's name, then each value's name, saved text, arrow and new text
        for (QLabel* label : labels) {
            if (!label->isVisible()) continue;
            const QString text = label->text();
            EXPECT_LE(label->mapTo(&row, QPoint(label->width(), 0)).x(), row.width()) << text.toStdString() << " runs past the row";
            // Only an ElidedLabel can shorten its text. A plain label draws all of it and so must
            // have room for the whole.
            auto* elided = qobject_cast<app::ElidedLabel*>(label);
            const QString shown = elided ? elided->shownText() : text;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << text.toStdString() << " is drawn cut at its label's edge";
            if (shown == text) continue;
            cut = true;
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
        }
        // The flag gathers cuts over all widths, so this check holds only because the widest comes
        // first.
        if (width == 1400) {
            EXPECT_EQ(labelTexts(row, QStringLiteral("saved")).first(), QString::fromStdString(saved));
            EXPECT_FALSE(cut) << "with room every value shows whole";
        }
    }
    EXPECT_TRUE(cut) << "at the narrowest the long values are cut";
}
