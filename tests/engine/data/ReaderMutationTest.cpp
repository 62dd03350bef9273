// Seeded mutations of price files and import folders: whatever the bytes, the readers answer with
// a report or a DataError whose text is UTF-8 and can be sent, and what they accept can be stored.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "TempDir.h"
#include "core/io/Utf8.h"
#include "core/json/Json.h"
#include "engine/data/Convert.h"
#include "engine/data/DataService.h"
#include "engine/data/DataTypes.h"

using namespace qm::engine::data;
using qm::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, since opening an ofstream creates a file but no folders. The
// stream is a temporary, so the file is closed before the function returns, and binary mode keeps
// LF and CR LF as given on platforms that translate line ends.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// One to four edits of `seed`: a byte replaced, bytes inserted or removed, a line doubled, a
// number made huge. The bytes chosen favour what breaks readers: separators, quotes, line ends,
// stray Latin-1 and NUL.
std::string mutate(std::string s, std::mt19937& rng) {
    // The NUL entry is built by length because a literal holding only \0 would give an empty
    // string.
    static const std::string kBytes[] = {",", "\"", "\n", "\r", "\r\n", "\xff", "\xe9", std::string(1, '\0'), "1e400",
                                         "-", "9999999999999999999", "0001-01-01", "9999-12-31", " ", "NaN", "."};
    // Gives an index from 0 to n - 1. An n of 0 gives 0, as n - 1 would wrap round to the largest
    // size_t.
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits; ++e) {
        // The size itself is a possible position, so text can be added at the end and an emptied
        // string can still be edited. Replacing a byte therefore needs its own check, while erase
        // accepts that position and removes nothing.
        const size_t at = pick(s.size() + 1);
        switch (pick(5)) {
            case 0:
                if (at < s.size()) s[at] = static_cast<char>(pick(256));
                break;
            case 1: s.insert(at, kBytes[pick(std::size(kBytes))]); break;
            case 2: s.erase(at, pick(12)); break;
            case 3: {
                // Finds the line around the position and inserts a copy in front of it. With
                // "a\nb\n" and at = 3, the search back from 2 finds index 1, so from is 2, end is
                // 3 and the copied "b\n" gives "a\nb\nb\n". A last line without a line end runs
                // into its copy.
                const size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
                const size_t from = start == std::string::npos ? 0 : start + 1;
                const size_t end = s.find('\n', from);
                s.insert(from, s.substr(from, end == std::string::npos ? std::string::npos : end - from + 1));
                break;
            }
            // Adds one to three copies of the first byte of an entry, so 1e400 gives only ones
            // here.
            default: s.insert(at, std::string(1 + pick(3), kBytes[pick(std::size(kBytes))][0])); break;
        }
    }
    return s;
}

// The report's text can be sent as it is.
void expectSendable(const qm::core::Json& report, const std::string& input) {
    // Stays empty when the dump throws, so the UTF-8 check then passes and the failure is reported
    // once, with the input that caused it.
    std::string text;
    EXPECT_NO_THROW(text = qm::core::dumpCompact(report)) << qm::core::utf8Escaped(input);
    EXPECT_TRUE(qm::core::isValidUtf8(text));
}

const char* const kPriceSeed =
    "Date,Open,High,Low,Close,Adj Close,Volume\n"
    "2023-01-03,10.00,10.50,9.80,10.20,10.20,120000\n"
    "2023-01-04,10.20,10.90,10.10,10.80,10.80,98000\n"
    "2023-01-05,\"10.80\",11.00,10.40,10.50,10.50,101000\n"
    "2023-01-06,10.50,10.70,10.20,10.60,10.60,87000\n";

}  // namespace

TEST(ReaderMutation, PerSymbolPriceFilesNeverBreakTheConverter) {
    TempDir dir;
    std::mt19937 rng(20240611);
    for (int i = 0; i < 200; ++i) {
        const std::string bytes = mutate(kPriceSeed, rng);
        const fs::path src = dir / ("src" + std::to_string(i));
        writeBytes(src / "ACME.csv", bytes);
        qm::core::ConvertParams p;
        p.src = src.string();
        p.out = (dir / ("out" + std::to_string(i))).string();
        p.kind = "ohlcv";
        // Only a DataError counts as a refusal; another exception leaves the test body and gtest
        // reports it as a failure.
        try {
            expectSendable(convertData(p).toJson(), bytes);
        } catch (const DataError& e) {
            EXPECT_TRUE(qm::core::isValidUtf8(e.what())) << qm::core::utf8Escaped(e.what());
        }
    }
}

TEST(ReaderMutation, ImportFoldersAreStoredOrRefusedWithASentence) {
    TempDir dir;
    const std::map<std::string, std::string> seed = {
        {"securities.csv",
         "id,name,kind,exchange,currency,sector,industry\n1,Acme Corp,STOCK,US,USD,Tech,Software\n"
         "2,\"Beta, Inc\",STOCK,US,USD,Energy,Oil\n"},
        {"tickers.csv", "id,ticker,from,to\n1,ACME,2023-01-03,\n2,BETA,2023-01-03,\n"},
        {"bars.csv",
         "id,date,open,high,low,close,volume\n1,2023-01-03,10,11,9,10.5,1000\n1,2023-01-04,10.5,11,10,10.8,900\n"
         "2,2023-01-03,20,21,19,20.5,500\n2,2023-01-04,20.5,21,20,20.1,700\n"},
        {"actions.csv", "id,date,kind,num,den,amount,cash\n1,2023-01-04,DIVIDEND,,,0.1,\n"},
    };
    // The seed itself with CR LF line ends reads as with LF.
    const auto stored = [&](const std::string& name, bool crlf) {
        for (const auto& [file, bytes] : seed) {
            std::string b;
            for (char c : bytes) b += (c == '\n' && crlf) ? std::string("\r\n") : std::string(1, c);
            writeBytes(dir / name / file, b);
        }
        return importData((dir / name).string(), (dir / (name + "-store")).string(), true);
    };
    const auto lf = stored("lf", false), crlf = stored("crlf", true);
    EXPECT_EQ(crlf.fingerprint, lf.fingerprint);
    EXPECT_TRUE(crlf.report.issues.empty()) << qm::core::dumpCompact(crlf.report.toJson());

    std::mt19937 rng(77);
    for (int i = 0; i < 120; ++i) {
        const fs::path src = dir / ("src" + std::to_string(i));
        auto chosen = seed.begin();
        // The bounds are inclusive and match the four files of the seed. They have to follow when
        // files are added or removed: too low and a file is never mutated, too high and the
        // iterator passes the end of the map.
        std::advance(chosen, std::uniform_int_distribution<int>(0, 3)(rng));
        std::string mutated;
        for (const auto& [name, bytes] : seed) {
            const std::string b = name == chosen->first ? mutate(bytes, rng) : bytes;
            if (name == chosen->first) mutated = b;
            writeBytes(src / name, b);
        }
        try {
            auto result = importData(src.string(), (dir / ("store" + std::to_string(i))).string(), false);
            expectSendable(result.toJson(), mutated);
        } catch (const DataError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(qm::core::isValidUtf8(what)) << qm::core::utf8Escaped(what);
            // These words would mean that data the readers accepted failed only when it was being
            // stored.
            EXPECT_EQ(what.find("can’t be written"), std::string::npos) << what;
        }
    }
}
