// Converting and importing on several threads gives what one thread gives, byte for byte: the
// converted folder, the store's files, the fingerprint and every issue of the report, in order;
// and a file that can't be read in the middle of many refuses the whole step the same way, with
// nothing left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "TempDir.h"
#include "core/io/Files.h"
#include "engine/data/Convert.h"
#include "engine/data/DataService.h"

using namespace qm::engine::data;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = qm::core::readFile(e.path());
    return out;
}

std::string day(int k) {
    // Weekdays and weekends alike from 2001-01-01, k days on.
    return dayOf(dayNumber(qm::core::Day{2001, 1, 1}) + k).iso();
}

// An import folder of `securities` securities × 1,500 bars (several pieces of bars.csv), with rows
// of one security spread over the file, and rows each reader must refuse in the same way: bad
// days, unknown ids, quoted cells, blank lines, bytes that aren't UTF-8, repeated bars, a bar out
// of order, and more than fifty of one kind so that the report sums the rest up.
fs::path writeImportFolder(const fs::path& dir, int securities = 24) {
    fs::create_directories(dir);
    std::ofstream sec(dir / "securities.csv"), tick(dir / "tickers.csv"), act(dir / "actions.csv"), bars(dir / "bars.csv");
    sec << "id,name,kind\n";
    tick << "id,ticker,from\n";
    act << "id,date,kind,num,den,amount\n1,2002-03-04,SPLIT,2,1,\n";
    bars << "id,date,open,high,low,close,volume\n";
    for (int id = 1; id <= securities; ++id) {
        sec << id << ",Company " << id << (id == securities ? ",FUTURE" : ",STOCK") << "\n";
        tick << id << ",T" << id << "," << day(0) << "\n";
    }
    int line = 1;
    auto row = [&](const std::string& text) {
        bars << text << "\n";
        ++line;
    };
    for (int id = 1; id <= securities; ++id) {
        for (int k = 0; k < 1500; ++k) {
            const int price = 1000 + (k * 37 + id * 11) % 500;
            std::ostringstream r;
            r << id << "," << day(k) << "," << price << ".25," << price + 9 << ".5," << price - 3 << ".125," << price + 1
              << "," << 1000 + k;
            row(r.str());
            if (k % 97 == 13) row(std::to_string(id) + ",2001-02-30,1,1,1,1,1");     // no such day
            if (k % 211 == 5) row("999," + day(k) + ",1,1,1,1,1");                   // unknown security
            if (k % 301 == 7) row("");                                               // blank line
            if (k % 333 == 8) row("\"" + std::to_string(id) + "\"," + day(k) + ",\"1,5\",2,1,1,1");  // quoted cell
            if (k % 401 == 9) row(std::to_string(id) + "," + day(k) + ",2,3,1,2,7");  // a bar again
            if (k % 457 == 3) row(std::to_string(id) + "," + day(k) + ",5,4,1,2,7");  // high below open
            if (k % 503 == 11) row(std::to_string(id) + ",\xE9t\xE9,1,1,1,1,1");      // not UTF-8
            if (k % 149 == 2) row(std::to_string(id) + "," + day(k) + ",1.2345678,2,1,1,1.5");  // rounded
        }
        // A bar of the first security among the others', and one earlier than its last.
        if (id == 12) row("1," + day(2000) + ",10,11,9,10,5");
        if (id == 13) row("1," + day(3) + ",10,11,9,10,5");
    }
    return dir;
}

// A folder of per-symbol files: most in time order, some newest first, some with rows to refuse.
fs::path writePriceFiles(const fs::path& dir, int files) {
    fs::create_directories(dir);
    for (int f = 0; f < files; ++f) {
        std::ostringstream out;
        out << "Date,Open,High,Low,Close,Volume\n";
        std::vector<std::string> rows;
        for (int k = 0; k < 700; ++k) {
            const int price = 50 + (k * 13 + f * 7) % 40;
            std::ostringstream r;
            r << day(k) << "," << price << ".5," << price + 2 << "," << price - 1 << ".75," << price + 1 << ".0625," << 100 * k;
            rows.push_back(r.str());
            if (f % 5 == 1 && k % 90 == 4) rows.push_back(day(k) + ",1,2,1,1,1");  // the same day again
            if (f % 7 == 2 && k % 120 == 6) rows.push_back("2001-13-01,1,2,1,1,1");  // no such month
            if (f % 6 == 3 && k % 150 == 8) rows.push_back(day(k + 1) + ",1,2,1,null,1");  // no close
        }
        if (f % 4 == 3) std::reverse(rows.begin(), rows.end());
        for (const auto& r : rows) out << r << "\n";
        char name[16];
        std::snprintf(name, sizeof name, "S%02d.csv", f);
        std::ofstream(dir / name) << out.str();
    }
    return dir;
}

ReadControl onThreads(int threads) {
    ReadControl c;
    c.threads = threads;
    return c;
}

// `src` imported on 3 and on 8 threads gives the fingerprint, the report and the store files that
// `one` (imported on one thread into dir/"one") has.
void expectAsOnOneThread(const fs::path& src, const TempDir& dir, const qm::core::ImportResult& one) {
    for (int threads : {3, 8}) {
        const std::string name = "many" + std::to_string(threads);
        const auto many = importData(src.string(), (dir / name).string(), false, onThreads(threads));
        EXPECT_EQ(many.fingerprint, one.fingerprint) << threads;
        EXPECT_EQ(many.report.toJson().dump(), one.report.toJson().dump()) << threads;
        const auto a = filesOf(dir / "one"), b = filesOf(dir / name);
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [file, bytes] : a) EXPECT_TRUE(b.at(file) == bytes) << file << " differs on " << threads << " threads";
    }
}

// What a refused step said: its message and report.
std::pair<std::string, std::string> refusal(const std::function<void()>& step) {
    try {
        step();
    } catch (const DataError& e) {
        return {e.code() + ": " + e.what(), e.details().dump()};
    }
    ADD_FAILURE() << "the step was not refused";
    return {};
}

// The names in a folder (staging folders and leftovers among them).
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(ParallelImport, ManyThreadsGiveTheStoreAndReportOfOne) {
    TempDir dir;
    // Enough bars that the looks over all securities are spread over the threads too.
    const fs::path src = writeImportFolder(dir / "src", 48);
    const auto one = importData(src.string(), (dir / "one").string(), false, onThreads(1));
    ASSERT_GT(one.report.bars, 70'000);
    ASSERT_GT(one.report.issues.size(), 100u);
    expectAsOnOneThread(src, dir, one);
    // The summing up of many issues of one kind follows the file's order too.
    bool summed = false;
    for (const auto& i : one.report.issues) summed |= i.code == "BAD_DATE" && i.line == 0;
    EXPECT_TRUE(summed);
}

TEST(ParallelImport, ManyThreadsConvertToTheFolderOfOne) {
    TempDir dir;
    qm::core::ConvertParams p;
    p.src = writePriceFiles(dir / "src", 40).string();
    p.kind = "ohlcv";
    p.out = (dir / "one").string();
    const auto one = convertData(p, onThreads(1));
    ASSERT_EQ(one.securities, 40);
    ASSERT_FALSE(one.issues.empty());
    p.out = (dir / "many").string();
    const auto many = convertData(p, onThreads(6));
    EXPECT_EQ(many.toJson().dump(), one.toJson().dump());
    const auto a = filesOf(dir / "one"), b = filesOf(dir / "many");
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [file, bytes] : a) EXPECT_TRUE(b.at(file) == bytes) << file << " differs";
}

TEST(ParallelImport, AFileThatCantBeReadInTheMiddleRefusesTheConversionAlike) {
    TempDir dir;
    const fs::path src = writePriceFiles(dir / "src", 41);
    std::ofstream(src / "S20.csv") << "Date,Open,High,Low,Volume\n2001-01-02,1,2,1,5\n";  // no close
    qm::core::ConvertParams p;
    p.src = src.string();
    p.kind = "ohlcv";
    fs::create_directories(dir / "out");
    p.out = (dir / "out" / "one").string();
    const auto one = refusal([&] { convertData(p, onThreads(1)); });
    EXPECT_NE(one.first.find("IMPORT_ERROR: The files can’t be converted: S20.csv has no close column"), std::string::npos)
        << one.first;
    EXPECT_NE(one.first.find("(S20.csv, line 1)"), std::string::npos) << one.first;
    p.out = (dir / "out" / "many").string();
    const auto many = refusal([&] { convertData(p, onThreads(8)); });
    EXPECT_EQ(many.second, one.second);
    EXPECT_EQ(many.first, one.first);
    EXPECT_TRUE(namesIn(dir / "out").empty());
}

TEST(ParallelImport, ABadRowInTheMiddleRefusesAStrictImportAlike) {
    TempDir dir;
    const fs::path src = writeImportFolder(dir / "src");
    // Only one row breaks a rule: the folder without the others, and one bad row in the middle.
    std::string bars;
    {
        std::istringstream in(qm::core::readFile(src / "bars.csv"));
        std::string line;
        int n = 0, kept = 0;
        while (std::getline(in, line)) {
            ++n;
            if (n > 1 && (line.find("2001-02-30") != std::string::npos || line.find("999,") == 0 || line.empty() ||
                          line.find('"') != std::string::npos || line.find(",2,3,1,2,7") != std::string::npos ||
                          line.find(",5,4,1,2,7") != std::string::npos || line.find('\xE9') != std::string::npos ||
                          line.find("1.2345678") != std::string::npos || line.find(",10,11,9,10,5") != std::string::npos))
                continue;
            if (++kept == 20'000) bars += "7," + day(5) + ",10,9,11,10,1\n";  // high below low, as line 20,000
            bars += line + "\n";
        }
    }
    qm::core::writeFileAtomically(src / "bars.csv", bars);
    fs::create_directories(dir / "stores");
    const auto one = refusal([&] { importData(src.string(), (dir / "stores" / "one").string(), true, onThreads(1)); });
    EXPECT_NE(one.first.find("1 problem must be fixed first. The high is below the low. (bars.csv, line 20000)"),
              std::string::npos)
        << one.first;
    const auto many = refusal([&] { importData(src.string(), (dir / "stores" / "many").string(), true, onThreads(8)); });
    EXPECT_EQ(many.first, one.first);
    EXPECT_EQ(many.second, one.second);
    EXPECT_TRUE(namesIn(dir / "stores").empty());
}

TEST(ParallelImport, PiecesOfBarsCutInsideLongLinesKeepEveryRowWhole) {
    // Every seventh row carries a note of several kilobytes in a column the import doesn't read,
    // so that most places where bars.csv is cut into pieces fall inside such a row, and its end
    // lies more than one small read further on.
    TempDir dir;
    const fs::path src = dir / "src";
    fs::create_directories(src);
    std::ofstream(src / "securities.csv") << "id,name\n1,One\n2,Two\n";
    std::ofstream(src / "tickers.csv") << "id,ticker,from\n1,ONE," << day(0) << "\n2,TWO," << day(0) << "\n";
    std::ofstream(src / "actions.csv") << "id,date,kind,num,den,amount\n";
    int64_t rows = 0;
    {
        std::ofstream bars(src / "bars.csv");
        bars << "id,date,open,high,low,close,volume,note\n";
        for (int id = 1; id <= 2; ++id)
            for (int k = 0; k < 2000; ++k, ++rows) {
                const size_t note = k % 7 == 3 ? 4000 + static_cast<size_t>(k * 131 % 6000) : static_cast<size_t>(k % 5);
                bars << id << "," << day(k) << "," << 100 + k % 9 << ",120,90," << 101 + k % 7 << "," << k << ","
                     << std::string(note, 'n') << "\n";
            }
    }
    ASSERT_GT(fs::file_size(src / "bars.csv"), size_t(3) << 20);
    const auto one = importData(src.string(), (dir / "one").string(), false, onThreads(1));
    EXPECT_EQ(one.report.bars, rows);
    ASSERT_EQ(one.report.issues.size(), 1u) << one.report.toJson().dump();
    EXPECT_EQ(one.report.issues[0].code, "UNKNOWN_COLUMN");
    expectAsOnOneThread(src, dir, one);
}
