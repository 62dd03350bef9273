// Update sentences, data age, quality finding words, and dropped data.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/io/Files.h"
#include "kit/Model/DataAge.h"
#include "kit/Model/DroppedData.h"
#include "kit/Model/UpdateWords.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Dereferences the parsed day unchecked, so it takes valid ISO dates only.
core::Day d(const char* iso) { return *core::Day::fromIso(iso); }
std::string iso(const core::Day& day) { return day.iso(); }

// The count and the two ends are set independently, so a test can build a diff that has days but
// lacks an end.
core::StoreDiff diff(int64_t days, const char* first, const char* last) {
    core::StoreDiff s;
    s.added.days = days;
    if (first) s.added.firstDay = d(first);
    if (last) s.added.lastDay = d(last);
    return s;
}

}  // namespace

TEST(UpdateWords, AddingSentences) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        core::StoreDiff diff;
        const char* sentence;
    };
    std::vector<Case> cases;
    // A single day shows one date in the brackets, and the noun follows the count.
    cases.push_back({diff(1, "2024-03-01", "2024-03-01"), "Adds 1 trading day (2024-03-01)."});
    auto two = diff(3, "2024-03-01", "2024-03-05");
    two.added.dividends = 1;
    cases.push_back({two, "Adds 3 trading days (2024-03-01 to 2024-03-05) and 1 dividend."});
    // The parts come in a fixed order with zero counts left out; commas separate them and "and"
    // stands before the last one only.
    auto many = diff(5, "2024-01-02", "2024-01-08");
    many.added.dividends = 2;
    many.added.splits = 1;
    many.added.listings = 1;
    many.added.delistings = 3;
    cases.push_back({many, "Adds 5 trading days (2024-01-02 to 2024-01-08), 2 dividends, 1 split, 1 new security and 3 delistings."});
    auto others = diff(0, nullptr, nullptr);
    others.added.otherActions = 2;
    cases.push_back({others, "Adds 2 spinoffs or mergers."});
    auto listings = diff(0, nullptr, nullptr);
    listings.added.listings = 1500;
    cases.push_back({listings, "Adds 1,500 new securities."});
    // Four days were added, but without a last day there is no range to show, so the days part is
    // dropped. Nothing else is left, and the sentence falls back to the day in through.
    auto noLast = diff(4, "2024-03-01", nullptr);
    noLast.through = d("2024-02-29");
    cases.push_back({noLast, "Adds nothing after 2024-02-29."});
    // Bars and series values alone get no words of their own. With no through day either, the
    // sentence carries no date.
    auto quiet = diff(0, nullptr, nullptr);
    quiet.added.bars = 10;
    quiet.added.seriesValues = 3;
    cases.push_back({quiet, "Adds nothing."});
    for (const auto& c : cases) EXPECT_EQ(UpdateWords::added(c.diff, iso, english), c.sentence);
}

TEST(UpdateWords, HistorySentences) {
    // Both facts are set, and the changed history wins: once runs can't be reproduced, the note
    // about later dates is not shown.
    core::StoreDiff changed;
    changed.historyChangedFrom = d("2023-06-30");
    changed.oldHoldsLaterDates = true;
    EXPECT_EQ(UpdateWords::history(changed, iso),
              "History changed from 2023-06-30, so runs made on the earlier data won\u2019t reproduce on the new data.");
    // A diff without a through day speaks of the old data's last day instead of a date.
    core::StoreDiff same;
    EXPECT_EQ(UpdateWords::history(same, iso),
              "Nothing up to the old data\u2019s last day changed, so every run made on this data still reproduces.");
    core::StoreDiff later;
    later.through = d("2024-01-31");
    later.oldHoldsLaterDates = true;
    EXPECT_EQ(UpdateWords::history(later, iso),
              "Nothing up to 2024-01-31 changed, but the earlier data knew of later dates (a delisting or ticker "
              "change ahead of time), so runs made on it can\u2019t be checked against the new data.");
}

TEST(DataAge, CountsWeekdaysOrDays) {
    struct Case {
        const char *last, *today;
        bool everyDay;
        int64_t behind;
    };
    // 2024-03-01 is a Friday, so by Monday the 4th the data is 1 weekday or 3 days behind, and
    // Saturday to Sunday is 0 weekdays. A last day after today gives 0, never a negative age. From
    // Friday 2023-12-29 to Tuesday 2024-01-09 is 7: five weekdays in the first week of January
    // plus two, with New Year's Day counted, as no holiday calendar is consulted.
    const Case cases[] = {
        {"2024-03-01", "2024-03-04", false, 1},  {"2024-03-01", "2024-03-04", true, 3},
        {"2024-03-01", "2024-03-05", false, 2},  {"2024-03-02", "2024-03-03", false, 0},
        {"2024-02-28", "2024-03-13", false, 10}, {"2024-02-28", "2024-03-13", true, 14},
        {"2024-03-05", "2024-03-05", true, 0},   {"2024-03-06", "2024-03-05", false, 0},
        {"2023-12-29", "2024-01-09", false, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataAge::behind(d(c.last), d(c.today), c.everyDay), c.behind) << c.last << " " << c.today;
    // One day behind is still current; the data counts as behind from two.
    EXPECT_FALSE(DataAge::isBehind(1));
    EXPECT_TRUE(DataAge::isBehind(2));
    EXPECT_EQ(DataAge::words(1, false), "1 weekday ago");
    EXPECT_EQ(DataAge::words(3, true), "3 days ago");
    EXPECT_EQ(DataAge::words(0, false), "0 weekdays ago");
    EXPECT_EQ(DataAge::words(20, false), "20 weekdays ago");
    // At 21 there are no words at all, while 20 above still has them, so a caller must be ready
    // for an empty result.
    EXPECT_FALSE(DataAge::words(21, true));
}

TEST(QualityFindingInfo, KnownCodesAndTheFallback) {
    EXPECT_EQ(QualityFindingInfo::known().size(), 15u);
    auto gap = QualityFindingInfo::of("GAP");
    EXPECT_EQ(gap.title, "Gaps in the bars");
    EXPECT_EQ(gap.symbol, "calendar.badge.exclamationmark");
    EXPECT_EQ(QualityFindingInfo::of("SPLIT_NO_MOVE").title, "Splits the prices don\u2019t show");
    // Codes match by exact case, so "gap" is unknown although "GAP" is listed. An unknown code is
    // shown as itself with a question mark symbol.
    EXPECT_EQ(QualityFindingInfo::of("gap"), (QualityFindingInfo{"gap", "gap", "", "questionmark.circle"}));
}

namespace {

struct Dir {
    QTemporaryDir dir;
    fs::path path() const { return fs::path(dir.path().toStdString()); }
    // Makes the parent folders as needed and replaces a file already there, which the refresh test
    // uses to change an original. The default text suits tests in which only names count.
    fs::path file(const std::string& relative, const std::string& text = "x") const {
        fs::path p = path() / relative;
        fs::create_directories(p.parent_path());
        core::writeFileAtomically(p, text);
        return p;
    }
};

}  // namespace

TEST(DroppedFolder, KindsByNames) {
    using V = std::vector<std::string>;
    struct Case {
        V names;
        std::optional<DroppedFolder> kind;
    };
    // Names match whatever their case. A tickers file makes the folder Sharadar's;
    // SHARADAR_SEP.csv alone is just per-symbol data, and a hidden .tickers.csv doesn't count.
    // Futures need both roots and contracts. A project file wins over data files beside it, and a
    // folder without any of these names has no kind.
    const Case cases[] = {
        {{"Securities.CSV", "TICKERS.csv", "bars.csv", "actions.csv"}, DroppedFolder::importFormat},
        {{"SHARADAR_TICKERS.csv", "SHARADAR_SEP.csv"}, DroppedFolder::sharadar},
        {{"SHARADAR_SEP.csv"}, DroppedFolder::perSymbol},
        {{"tickers-funds.csv"}, DroppedFolder::sharadar},
        {{".tickers.csv", "sep.csv"}, DroppedFolder::perSymbol},
        {{"roots.csv", "AAA.csv"}, DroppedFolder::perSymbol},
        {{"roots.csv", "Contracts.csv"}, DroppedFolder::futures},
        {{"quillmar-project.json", "bars.csv"}, DroppedFolder::project},
        {{"notes.md"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DroppedFolderKind::of(c.names), c.kind) << c.names.size();
}

TEST(DroppedFolder, KindsOfDroppedItems) {
    Dir dir;
    // The project file is recognised by its name even though this path doesn't exist. A CSV path
    // has to exist, as the check on nothing.csv shows.
    EXPECT_EQ(DroppedFolderKind::of(dir.path() / "missing" / "quillmar-project.json"), DroppedFolder::project);
    EXPECT_EQ(DroppedFolderKind::of(dir.file("AAPL.TXT")), DroppedFolder::perSymbol);
    EXPECT_FALSE(DroppedFolderKind::of(dir.file("prices.xlsx")));
    EXPECT_FALSE(DroppedFolderKind::of(dir.path() / "nothing.csv"));
    // Builds a folder whose own name ends in .csv. It must not pass for a data file: its kind
    // comes from the files inside.
    dir.file("data.csv/roots.csv");
    dir.file("data.csv/contracts.csv");
    EXPECT_FALSE(DroppedFolderKind::isDataFile(dir.path() / "data.csv"));
    EXPECT_EQ(DroppedFolderKind::of(dir.path() / "data.csv"), DroppedFolder::futures);
}

TEST(LooseFiles, RefusesClashingNamesAndNamesTheFolder) {
    // Names are compared without case and without their folders, because staging copies all the
    // files into one folder, where these two could overwrite each other.
    EXPECT_EQ(LooseFiles::refusal({"/a/AAPL.csv", "/b/aapl.csv"}),
              "Two of the files are named \u201caapl.csv\u201d. Bring one file per ticker.");
    EXPECT_FALSE(LooseFiles::refusal({"/a/AAPL.csv", "/b/MSFT.csv"}));
    EXPECT_EQ(LooseFiles::name({}), "Files");
    EXPECT_EQ(LooseFiles::name({"/a/AAPL.csv"}), "AAPL");
    EXPECT_EQ(LooseFiles::name({"/a/AAPL.csv", "/a/MSFT.csv"}), "AAPL and MSFT");
    EXPECT_EQ(LooseFiles::name({"/a/AAPL.csv", "/a/MSFT.csv", "/a/IBM.txt"}), "AAPL, MSFT and IBM");
    // Up to three tickers are spelled out. Beyond that the first two stand for the list: five
    // files give two names and "3 more".
    EXPECT_EQ(LooseFiles::name({"/a/AAPL.csv", "/a/MSFT.csv", "/a/IBM.csv", "/a/GE.csv", "/a/F.csv"}),
              "AAPL, MSFT and 3 more");
}

TEST(LooseFiles, StagesRefreshesAndFindsOriginals) {
    Dir dir;
    fs::path home = dir.path() / "home";
    std::vector<fs::path> files;
    // Each file holds its own ticker as text, so a copy can be traced to the right original.
    for (const char* t : {"AAPL", "MSFT", "IBM", "GE", "F"}) files.push_back(dir.file(std::string("src/") + t + ".csv", t));
    // Occupies the name that stage would choose, so it has to take a new folder ending in " 2"
    // rather than mix its copies into an existing one.
    fs::create_directories(home / "Imported Files" / "AAPL, MSFT and 3 more");
    fs::path staged = LooseFiles::stage(files, home);
    EXPECT_EQ(staged, home / "Imported Files" / "AAPL, MSFT and 3 more 2");
    EXPECT_EQ(core::readFile(staged / "IBM.csv"), "IBM");
    // The recorded paths come back in the order given, which lets files[0] and files[1] be matched
    // below.
    EXPECT_EQ(LooseFiles::sources(staged), files);
    EXPECT_EQ(core::readFile(staged / ".sources").back(), 'v');  // no final line feed

    // A refresh copies again what still exists and leaves the rest.
    dir.file("src/AAPL.csv", "AAPL new");
    dir.file("src/MSFT.csv", "MSFT new");
    // MSFT's original was changed and then removed before the refresh, so its copy must keep the
    // first text.
    fs::remove(files[1]);
    LooseFiles::refresh(staged);
    EXPECT_EQ(core::readFile(staged / "AAPL.csv"), "AAPL new");
    EXPECT_EQ(core::readFile(staged / "MSFT.csv"), "MSFT");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(staged)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 6u);  // five copies and ".sources", no temporary left

    EXPECT_EQ(LooseFiles::original(staged / "AAPL.csv"), files[0]);
    EXPECT_FALSE(LooseFiles::original(staged / "MSFT.csv"));  // its source is gone
    // The copy's name must match exactly here, unlike the check for clashing names.
    EXPECT_FALSE(LooseFiles::original(staged / "aapl.csv"));

    // Staging no files is allowed: it makes a folder with an empty source list, and the next such
    // call gets a numbered folder of its own.
    fs::path empty = LooseFiles::stage({}, home);
    EXPECT_EQ(empty, home / "Imported Files" / "Files");
    EXPECT_EQ(core::readFile(empty / ".sources"), "");
    EXPECT_EQ(LooseFiles::stage({}, home), home / "Imported Files" / "Files 2");
    // stage refuses clashing names itself, so a caller that skipped refusal still can't lose one
    // file to another.
    EXPECT_THROW(LooseFiles::stage({files[0], dir.path() / "x" / "aapl.csv"}, home), LooseFiles::StageError);
}
