#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/data/DataService.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/Store.h"

using namespace qm::engine::data;
using qm::core::Day;
using qm::core::ImportIssue;
using qm::core::ImportReport;
using qm::core::SecurityID;
using qm::core::Severity;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Gives the first match or null, and does not compare severity, so callers check that themselves.
// The pointer goes into the vector passed in and is good only while that vector lives unchanged.
const ImportIssue* findIssue(const std::vector<ImportIssue>& issues, const std::string& file, int64_t line,
                             const std::string& code) {
    for (const auto& i : issues)
        if (i.file == file && i.line == line && i.code == code) return &i;
    return nullptr;
}

// Used mostly as the text of a failed check, but also searched for a code when the line is not
// known to the test.
std::string describe(const std::vector<ImportIssue>& issues) {
    std::string s;
    for (const auto& i : issues) s += i.file + ":" + std::to_string(i.line) + " " + i.code + " " + i.message + "\n";
    return s;
}

}  // namespace

TEST(Import, GoodFolderBecomesAStoreWithExactPrices) {
    TempDir dir;
    auto result = importData(qm::test::fixture("import-good").string(), (dir / "store").string(), false);
    // A lenient import succeeds even when it skips rows, so the empty issue list is what shows
    // that nothing was left out.
    EXPECT_TRUE(result.report.issues.empty()) << describe(result.report.issues);
    EXPECT_EQ(result.report.securities, 4);
    EXPECT_EQ(result.report.bars, 27);
    EXPECT_EQ(result.report.actions, 3);
    EXPECT_EQ(result.store, (dir / "store").string());

    auto store = Store::open(dir / "store");
    EXPECT_EQ(store->fingerprint(), result.fingerprint);
    // An index is a position in the store, not the security's id; bars, security and series all
    // take the index.
    auto alpha = store->indexOf(SecurityID{10});
    ASSERT_TRUE(alpha);
    EXPECT_EQ(store->security(*alpha).name, "Alpha, Inc.");  // a quoted cell keeps its comma
    EXPECT_EQ(store->security(*alpha).sector, "Technology");
    BarColumns a = store->bars(*alpha);
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a.date[0], dayNumber(Day{2024, 1, 2}));  // rows arrive out of order
    EXPECT_EQ(a.close[0], 100'250'000);
    auto beta = store->indexOf(SecurityID{20});
    // Prices are whole millionths: 12.345678 becomes 12'345'678, with no rounding through a
    // floating-point value.
    EXPECT_EQ(store->bars(*beta).open[0], 12'345'678);
    EXPECT_EQ(store->security(*beta).exchange, "NYSE");  // upper-cased
    EXPECT_EQ(store->security(*beta).tickers[0].ticker, "BBB");
    EXPECT_EQ(store->security(*beta).kind, SecurityKind::etf);
    // Actions named by a ticker resolve on their day: OLD was security 30 on 2024-01-10.
    const auto& gamma = store->security(*store->indexOf(SecurityID{30}));
    ASSERT_EQ(gamma.actions.size(), 1u);
    EXPECT_EQ(gamma.actions[0].kind, ActionKind::merger);
    EXPECT_EQ(*gamma.actions[0].cash, 55'500'000);
    ASSERT_TRUE(gamma.delisting);
    EXPECT_EQ(store->security(*alpha).actions[0].num, 2);
    EXPECT_EQ(store->series("borrow_rate", *alpha).value[1], 4'500'000);
    EXPECT_EQ(store->members().size(), 2u);
}

TEST(Import, SameDataTwiceGivesTheSameFingerprint) {
    TempDir dir;
    auto a = importData(qm::test::fixture("import-good").string(), (dir / "a").string(), false);
    // The target folder and the strict flag both differ from the first import, so neither may
    // enter the fingerprint.
    auto b = importData(qm::test::fixture("import-good").string(), (dir / "b").string(), true);
    EXPECT_EQ(a.fingerprint, b.fingerprint);
    // One changed price changes it.
    auto src = qm::test::copyFixture(dir, "import-good");
    std::string bars;
    {
        // The inner block closes the reader before the same file is opened again for writing.
        std::ifstream in(src / "bars.csv");
        bars.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The fixture must contain 53.25: if find() came back with npos, replace() would throw. Only
    // the first occurrence changes, by one cent.
    bars.replace(bars.find("53.25"), 5, "53.26");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the import reads it.
    std::ofstream(src / "bars.csv", std::ios::trunc) << bars;
    auto c = importData(src.string(), (dir / "c").string(), false);
    EXPECT_NE(a.fingerprint, c.fingerprint);
}

TEST(Import, BadRowsAreSkippedWithWarningsNamingFileAndLine) {
    TempDir dir;
    auto result = importData(qm::test::fixture("import-bad").string(), (dir / "store").string(), false);
    const auto& issues = result.report.issues;
    struct Case {
        const char* file;
        int64_t line;
        const char* code;
    };
    // The line numbers belong to the fixture's files; inserting a row there means renumbering the
    // entries below it.
    const Case cases[] = {
        {"bars.csv", 3, "BAD_DATE"},         {"bars.csv", 4, "HIGH_BELOW_LOW"},
        {"bars.csv", 5, "NEGATIVE_VOLUME"},  {"bars.csv", 6, "DUPLICATE_BAR"},
        {"bars.csv", 7, "UNKNOWN_SECURITY"}, {"bars.csv", 8, "BAD_NUMBER"},
        {"bars.csv", 9, "BAD_ROW"},          {"bars.csv", 10, "BAD_DATE"},
        {"actions.csv", 2, "UNKNOWN_TICKER"}, {"actions.csv", 3, "BAD_ACTION"},
        {"actions.csv", 4, "BAD_ACTION"},
    };
    for (const auto& c : cases) {
        const ImportIssue* i = findIssue(issues, c.file, c.line, c.code);
        ASSERT_NE(i, nullptr) << c.file << ":" << c.line << " " << c.code << "\n" << describe(issues);
        EXPECT_EQ(i->severity, Severity::warning);
        EXPECT_FALSE(i->message.empty());
    }
    // What was good is imported: 10 keeps two bars (lines 2 and 11 of another security too).
    EXPECT_EQ(result.report.bars, 2);
    EXPECT_EQ(result.report.securities, 2);
    // The securities left without bars are named.
    EXPECT_NE(describe(issues).find("NO_BARS"), std::string::npos);
}

TEST(Import, StrictModeRefusesWhatLenientModeWarnsAbout) {
    TempDir dir;
    try {
        importData(qm::test::fixture("import-bad").string(), (dir / "store").string(), true);
        // FAIL() records the failure and returns from the test; it does not throw, so the handler
        // below cannot swallow it.
        FAIL() << "expected IMPORT_ERROR";
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "IMPORT_ERROR");
        // The error carries its report as JSON. Writing it out and reading it back as an
        // ImportReport lets findIssue() work on it, and shows that the details have the report's
        // full form.
        ImportReport report = qm::core::readJson<ImportReport>(qm::core::dumpCompact(e.details()));
        const ImportIssue* i = findIssue(report.issues, "bars.csv", 4, "HIGH_BELOW_LOW");
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->severity, Severity::error);
    }
    // A refused import must leave nothing at the target, not even an empty folder.
    EXPECT_FALSE(fs::exists(dir / "store"));
}

TEST(Import, MissingFilesAndColumnsRefuseTheImport) {
    TempDir dir;
    auto src = qm::test::copyFixture(dir, "import-good");
    fs::remove(src / "actions.csv");
    fs::rename(src / "tickers.csv", src / "TICKERS.CSV");  // any letter case is found
    try {
        importData(src.string(), (dir / "store").string(), false);
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(e.code(), "IMPORT_ERROR");
        auto report = qm::core::readJson<ImportReport>(qm::core::dumpCompact(e.details()));
        // Exactly one error matters: a second one would mean that the renamed tickers file had not
        // been found.
        ASSERT_EQ(report.errors().size(), 1u) << describe(report.issues);
        EXPECT_EQ(report.errors()[0].code, "MISSING_FILE");
        EXPECT_EQ(report.errors()[0].file, "actions.csv");
    }
    EXPECT_FALSE(fs::exists(dir / "store"));

    // A header alone is enough for a file that must be there but has no rows. With this file back,
    // the next refusal can only be put down to the bars header.
    std::ofstream(src / "actions.csv") << "id,date,kind\n";
    // The header says “day” where “date” is needed; the row itself has the right number of cells,
    // so the column name is what is wrong.
    std::ofstream(src / "bars.csv", std::ios::trunc) << "id,day,open,high,low,close,volume\n10,2024-01-02,1,1,1,1,1\n";
    try {
        importData(src.string(), (dir / "store").string(), false);
        FAIL();
    } catch (const DataError& e) {
        auto report = qm::core::readJson<ImportReport>(qm::core::dumpCompact(e.details()));
        const ImportIssue* i = findIssue(report.issues, "bars.csv", 1, "MISSING_COLUMN");
        ASSERT_NE(i, nullptr) << describe(report.issues);
        // The curly quotes are part of the message, so this source and the code that builds the
        // message must encode them alike.
        EXPECT_NE(i->message.find("“date”"), std::string::npos);
    }
}

TEST(Import, AFolderThatIsNotThereIsNotFound) {
    TempDir dir;
    try {
        importData((dir / "nope").string(), (dir / "store").string(), false);
        FAIL();
    } catch (const DataError& e) {
        // A folder that does not exist has its own code, apart from the IMPORT_ERROR of a folder
        // that lacks a file.
        EXPECT_EQ(e.code(), "NOT_FOUND");
    }
}

// Each security's rows are counted before they are read: the id cell wherever its column stands,
// in quotes or not, and a row cut short, one with a cell too many and one refused in between all
// leave every good bar in its place.
TEST(Import, IdCellsInEveryFormPutEachBarWithItsSecurity) {
    TempDir dir;
    auto src = qm::test::copyFixture(dir, "import-good");
    {
        std::ofstream out(src / "bars.csv", std::ios::trunc);
        out << "date,open,high,low,close,volume,id\n"
               "2024-01-02,10,15,9,10,100,10\n"
               "2024-01-02,20,25,19,20,100,20\n"
               "2024-01-03,10,15,9,10.5,100,\"10\"\n"
               "2024-01-04,10,15,9,11,100, 10\n"
               "2024-01-05,10,15,9,12,100\n"
               "2024-01-08,10,15,9,13,100,10,7\n"
               "2024-01-09,\"10,5\",25,19,21,100,20\n"
               "2024-01-10,20,25,19,22,100,20\n"
               "2024-01-11,10,15,9,14,100,10\r\n";
        // Lines longer than a few hundred bytes, their commas all far from the start.
        const std::string pad(600, ' ');
        out << pad << "2024-01-12,10,15,9,15,100,10\n" << pad << "2024-01-15,10,15,9,16,100\n";
    }
    auto result = importData(src.string(), (dir / "store").string(), false);
    const auto& issues = result.report.issues;
    EXPECT_NE(findIssue(issues, "bars.csv", 6, "BAD_ROW"), nullptr) << describe(issues);
    EXPECT_NE(findIssue(issues, "bars.csv", 8, "BAD_NUMBER"), nullptr) << describe(issues);
    EXPECT_NE(findIssue(issues, "bars.csv", 12, "BAD_ROW"), nullptr) << describe(issues);
    auto store = Store::open(dir / "store");
    struct Case {
        int64_t id;
        std::vector<int64_t> closes;  // millionths, in date order
    };
    const Case cases[] = {
        {10, {10'000'000, 10'500'000, 11'000'000, 13'000'000, 14'000'000, 15'000'000}},
        {20, {20'000'000, 22'000'000}},
    };
    for (const auto& c : cases) {
        auto at = store->indexOf(SecurityID{c.id});
        ASSERT_TRUE(at) << c.id;
        BarColumns b = store->bars(*at);
        // Comparing whole lists catches a lost bar, a bar given to the other security and a bar in
        // the wrong place alike. The 12, 16 and 21 of the refused rows must not appear.
        EXPECT_EQ(std::vector<int64_t>(b.close.begin(), b.close.end()), c.closes) << c.id << "\n" << describe(issues);
    }
}

// Rows without quotes, whose id cells are found by looking at the bytes once: the id cell in any
// column, CRLF line ends (the last cell then ends before the "\r"), short and long rows, blank
// lines, lines longer than the 64 bytes looked at together, and a last line without its end.
TEST(Import, IdCellsOfRowsWithoutQuotesPutEachBarWithItsSecurity) {
    // A hundred spaces put every comma of the row beyond its first 64 bytes.
    const std::string pad(100, ' ');
    struct Case {
        std::string name, bars;
    };
    const Case cases[] = {
        {"id last, CRLF",
         "date,open,high,low,close,volume,id\r\n"
         "2024-01-02,10,15,9,10,100,10\r\n"
         "2024-01-02,20,25,19,20,100,20\r\n"
         "2024-01-03,10,15,9,10.5,100, 10\r\n"
         "2024-01-04,10,15,9,12,100\r\n"
         "2024-01-05,10,15,9,13,100,10,7\r\n"
         "\r\n"
         "   \r\n" +
             pad + "2024-01-08,10,15,9,14,100,10\r\n" + "2024-01-09,20,25,19,22,100,20"},
        {"id in the middle, LF",
         "date,open,high,id,low,close,volume\n"
         "2024-01-02,10,15,10,9,10,100\n"
         "2024-01-02,20,25,20,19,20,100\n"
         "2024-01-03,10,15, 10,9,10.5,100\n"
         "2024-01-04,10,15,10,9,12\n"
         "2024-01-05,10,15,10,9,13,100,7\n"
         "\n"
         "   \n" +
             pad + "2024-01-08,10,15,10,9,14,100\n" + "2024-01-09,20,25,20,19,22,100"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto src = qm::test::copyFixture(dir, "import-good");
        // Binary mode keeps the line ends as written; text mode on Windows would turn each "\n"
        // into "\r\n" and spoil both cases.
        std::ofstream(src / "bars.csv", std::ios::trunc | std::ios::binary) << c.bars;
        auto result = importData(src.string(), (dir / "store").string(), false);
        const auto& issues = result.report.issues;
        EXPECT_NE(findIssue(issues, "bars.csv", 5, "BAD_ROW"), nullptr) << c.name << "\n" << describe(issues);
        // Four bars of security 10 and two of security 20; the last of them comes from the line
        // without an end.
        EXPECT_EQ(result.report.bars, 6) << c.name << "\n" << describe(issues);
        auto store = Store::open(dir / "store");
        const std::pair<int64_t, std::vector<int64_t>> closes[] = {
            {10, {10'000'000, 10'500'000, 13'000'000, 14'000'000}},
            {20, {20'000'000, 22'000'000}},
        };
        for (const auto& [id, want] : closes) {
            auto at = store->indexOf(SecurityID{id});
            ASSERT_TRUE(at) << c.name << " " << id;
            BarColumns b = store->bars(*at);
            EXPECT_EQ(std::vector<int64_t>(b.close.begin(), b.close.end()), want) << c.name << " " << id << "\n" << describe(issues);
        }
    }
}

TEST(Import, ManyBadRowsAreSummedUpNotListedOneByOne) {
    TempDir dir;
    auto src = qm::test::copyFixture(dir, "import-good");
    {
        std::ofstream out(src / "bars.csv", std::ios::app);
        // Month 13 makes each of these rows a BAD_DATE, on top of the fixture's good rows.
        for (int i = 0; i < 200; ++i) out << "10,2024-13-01,1,1,1,1,1\n";
    }
    auto result = importData(src.string(), (dir / "store").string(), false);
    int listed = 0;
    const ImportIssue* summary = nullptr;
    for (const auto& i : result.report.issues)
        if (i.code == "BAD_DATE") {
            // The summary carries the same code as the rows it stands for; it is told apart by
            // having no positive line number.
            if (i.line > 0) ++listed;
            else summary = &i;
        }
    // The first 50 are listed and the summary speaks for the other 150, which accounts for all 200
    // rows.
    EXPECT_EQ(listed, 50);
    ASSERT_NE(summary, nullptr);
    EXPECT_NE(summary->message.find("150 more rows"), std::string::npos) << summary->message;
}

TEST(Import, IntradayBarsOutsideTheSessionAreLeftOutAndCounted) {
    TempDir dir;
    auto src = dir / "intra";
    fs::create_directories(src);
    std::ofstream(src / "securities.csv") << "id,name\n1,One\n";
    std::ofstream(src / "tickers.csv") << "id,ticker,from\n1,ONE,2024-01-02\n";
    std::ofstream(src / "actions.csv") << "id,date,kind\n";
    std::ofstream(src / "sessions.csv") << "exchange,open,close\nUS,09:30,16:00\n";
    // Of the six rows, 09:00 is before the session and 16:00 falls on its close, which no longer
    // counts as inside, so two are left out and four stay. The bar at 09:30, exactly on the open,
    // is kept.
    std::ofstream(src / "bars.csv") << "id,date,time,open,high,low,close,volume\n"
                                       "1,2024-01-02,09:00,10,10,10,10,5\n"
                                       "1,2024-01-02,09:30,10,11,9,10.5,5\n"
                                       "1,2024-01-02,09:35,10.5,11,10,10.75,5\n"
                                       "1,2024-01-02,09:40,10.75,11,10,10.5,5\n"
                                       "1,2024-01-03,09:30,10.5,11,10,10.25,5\n"
                                       "1,2024-01-03,16:00,10.25,10.25,10.25,10.25,5\n";
    auto result = importData(src.string(), (dir / "store").string(), false);
    EXPECT_EQ(result.report.bars, 4);
    ASSERT_TRUE(result.report.outsideSessions);
    EXPECT_EQ(*result.report.outsideSessions, 2);
    ASSERT_TRUE(result.report.barMinutes);
    // No file states a bar length; the kept times 09:30, 09:35 and 09:40 are five minutes apart.
    EXPECT_EQ(*result.report.barMinutes, 5);
    // Sessions are counted by day: January 2 and January 3.
    EXPECT_EQ(*result.report.sessions, 2);
    auto store = Store::open(dir / "store");
    EXPECT_EQ(store->barMinutes(), 5);
    // Minutes run from midnight, so 09:30 is 570. A first bar at 540 would mean that the 09:00 row
    // had been kept.
    EXPECT_EQ(store->bars(0).minute[0], 9 * 60 + 30);
}

TEST(Import, RepeatedBarsAreReportedAtTheirLinesAfterRowsLeftOutAndAcrossPieces) {
    // Security 1's rows are out of order and repeat; rows of it left out after being counted
    // (a bad price, a bad day) come before the repeats, and thousands of rows of security 2 in
    // between make the file several pieces. Each repeat names its own line and the line of the
    // bar it repeats, in the sorted order of the bars, on one thread as on several.
    TempDir dir;
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "securities.csv") << "id,name\n1,One\n2,Two\n";
    std::ofstream(dir / "in" / "tickers.csv") << "id,ticker,from\n1,ONE,2020-01-01\n2,TWO,2020-01-01\n";
    std::ofstream(dir / "in" / "actions.csv") << "id,date,kind\n";
    std::string bars = "id,date,open,high,low,close,volume\n";
    int64_t line = 1;
    auto row = [&](const std::string& text) {
        bars += text + "\n";
        return ++line;
    };
    int fillerDays = 0;
    // The day count carries on from one call to the next, so the second 3,000 rows get new dates
    // and security 2 never repeats a bar.
    auto filler = [&](int rows) {
        for (int k = 0; k < rows; ++k, ++fillerDays)
            row("2," + dayOf(dayNumber(Day{2000, 1, 1}) + fillerDays).iso() + ",10,11,9,10," + std::to_string(k));
    };
    const int64_t jan3 = row("1,2024-01-03,10,11,9,10,1");
    const int64_t jan2 = row("1,2024-01-02,10,11,9,10,2");
    row("1,2024-01-04,abc,11,9,10,3");  // counted for security 1, then left out
    filler(3000);
    row("1,2024-01-05,10,11,9,10,4");
    row("1,2024-02-30,10,11,9,10,5");  // counted, then left out
    const int64_t jan3Again = row("1,2024-01-03,10,11,9,10,6");
    filler(3000);
    // The quoted id must be taken as the same security 1, or this row would not be seen as a
    // repeat.
    const int64_t jan2Quoted = row("\"1\",2024-01-02,10,11,9,10,7");
    // An empty line gives no bar but still counts as a line, so the next row is two lines after
    // the quoted one.
    row("");
    const int64_t jan2Third = row("1,2024-01-02,10,11,9,10,8");
    std::ofstream(dir / "in" / "bars.csv") << bars;
    ASSERT_GT(bars.size(), 2u * 64 * 1024);  // more than one piece on any number of threads

    struct Repeat {
        int64_t line, earlier;
    };
    const Repeat expected[] = {{jan2Quoted, jan2}, {jan2Third, jan2Quoted}, {jan3Again, jan3}};
    for (int threads : {1, 4}) {
        ReadControl control;
        control.threads = threads;
        // The reader is called directly because the thread count is set through its control.
        ImportRead read = readImportFolder(dir / "in", false, control);
        std::vector<ImportIssue> repeats;
        for (const auto& i : read.report.issues)
            if (i.code == "DUPLICATE_BAR") repeats.push_back(i);
        ASSERT_EQ(repeats.size(), std::size(expected)) << describe(read.report.issues);
        for (size_t k = 0; k < repeats.size(); ++k) {
            EXPECT_EQ(repeats[k].line, expected[k].line) << threads << " threads\n" << describe(read.report.issues);
            EXPECT_NE(repeats[k].message.find("(line " + std::to_string(expected[k].earlier) + ")"), std::string::npos)
                << threads << " threads: " << repeats[k].message;
        }
        const SecurityData& one = read.data.securities[0];
        ASSERT_EQ(one.id, 1);
        ASSERT_EQ(one.date.size(), 3u);
        EXPECT_EQ(one.date[0], dayNumber(Day{2024, 1, 2}));
        EXPECT_EQ(one.volume[0], 2);  // the first of the repeated bars is kept
        EXPECT_EQ(one.volume[1], 1);
        EXPECT_EQ(one.volume[2], 4);
        // All filler bars must survive, whatever was left out around them.
        EXPECT_EQ(read.data.securities[1].date.size(), 6000u);
    }
}

// The fingerprint an import gives is hashed while the bars are read, for data whose bars come in
// as they stay; it is the data's fingerprint whatever the rows' order, the securities' listing,
// rows left out, bars out of order or securities whose weekend bars go.
TEST(Import, TheFingerprintMadeWhileReadingIsTheDataFingerprint) {
    // The day is an offset from 2000-01-03, not a day number.
    struct Row {
        int id, day;
    };
    // Six securities of 3,000 days each, over many pieces of bars.csv.
    std::vector<Row> bySecurity;
    for (int id = 1; id <= 6; ++id)
        for (int day = 0; day < 3000; ++day) bySecurity.push_back({id, day});
    // Sorting by day mixes the securities, so one security's bars are spread over the whole file;
    // the stable sort keeps ids ascending within a day.
    std::vector<Row> byDay = bySecurity;
    std::stable_sort(byDay.begin(), byDay.end(), [](const Row& a, const Row& b) { return a.day < b.day; });
    std::vector<Row> swapped = bySecurity;
    // Index 4000 is day 1000 of security 2 and 4001 its day 1001, so two neighbouring bars of one
    // security change places.
    std::swap(swapped[4000], swapped[4001]);
    struct Case {
        const char* name;
        const std::vector<Row>* rows;
        // The cases set these flags by position, so reordering them would silently change what
        // each case tests.
        bool descendingIds = false, badRow = false, pair = false;
    };
    const Case cases[] = {
        {"rows by security", &bySecurity},
        {"securities listed from the highest id", &bySecurity, true},
        {"rows by day", &byDay},
        {"a row left out", &bySecurity, false, true},
        {"bars out of order", &swapped},
        {"a currency pair", &bySecurity, false, false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path src = dir / "src";
        fs::create_directories(src);
        {
            // These streams close at the end of the block, which flushes the files before they are
            // read below.
            std::ofstream sec(src / "securities.csv");
            sec << "id,name,kind\n";
            for (int k = 0; k < 7; ++k) {
                const int id = c.descendingIds ? 7 - k : k + 1;  // 7 has no bars
                // The bars run over every calendar day, so turning security 3 into a currency pair
                // gives it weekend bars that have to go.
                sec << id << ",S" << id << "," << (c.pair && id == 3 ? "FOREX" : "STOCK") << "\n";
            }
            std::ofstream tick(src / "tickers.csv");
            tick << "id,ticker,from,to\n";
            for (int id = 1; id <= 7; ++id) tick << id << ",T" << id << ",2000-01-03,\n";
            // T2's split of 2001 is listed after its dividend of 2005, so the actions are not in
            // date order either.
            std::ofstream(src / "actions.csv") << "ticker,date,kind,num,den,amount,cash\nT2,2005-06-01,DIVIDEND,,,0.5,\n"
                                                  "T2,2001-02-01,SPLIT,2,1,,\nT5,2003-03-03,SPINOFF,,,,\n";
            std::ofstream(src / "rolls.csv") << "id,date,contract,price,from\n4,2002-01-02,X1,10,11\n";
            std::ofstream bars(src / "bars.csv");
            bars << "id,date,open,high,low,close,volume\n";
            const DayNumber first = dayNumber(Day{2000, 1, 3});
            for (const Row& r : *c.rows) {
                // The open stays between 10.0 and 10.99, inside the low of 9 and the high of 11,
                // so no row is refused for its prices. In the bad-row case, a volume of -1 drops
                // day 1500 from the middle of security 2.
                bars << r.id << "," << dayOf(first + r.day).iso() << ",10." << r.day % 100 << ",11,9,10,"
                     << (c.badRow && r.id == 2 && r.day == 1500 ? "-1" : std::to_string(r.day)) << "\n";
            }
        }
        // The value to compare with is made apart from the import: the same folder is read,
        // finished, and only then hashed as a whole.
        ImportRead whole = readImportFolder(src, false);
        whole.data.finish();
        const auto imported = importData(src.string(), (dir / "store").string(), false);
        EXPECT_EQ(imported.fingerprint, fingerprintOf(whole.data)) << c.name;
        // Seven securities are listed, but the seventh has no bars and is not counted.
        EXPECT_EQ(imported.report.securities, 6) << c.name;
        EXPECT_EQ(Store::open(dir / "store")->fingerprint(), imported.fingerprint) << c.name;
    }
}
