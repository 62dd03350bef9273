/*
 * Writes a CSV file of made-up scan rows to the temporary folder and describes its columns, so
 * that a benchmark can read it as a scan result. The column list and the file's header line are
 * kept separately and must name the same fifteen columns in the same order. The random numbers
 * start from a fixed seed, so equal arguments give equal rows on the same standard library.
 */
#pragma once
// A scan's output as the engine writes it, for the scan benchmarks: the sample's kind of columns
// over rows spread across days of `members` members each.
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/io/Files.h"
#include "core/results/ScanResult.h"
#include "core/values/Day.h"

namespace qm::bench {

namespace fs = std::filesystem;
using Source = qm::core::ScanColumnSource;

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
inline const std::vector<qm::core::ScanResult::Column>& scanColumns() {
    static const std::vector<qm::core::ScanResult::Column> columns = {
        {"date", Source::bar, std::nullopt},      {"id", Source::security, std::nullopt},
        {"ticker", Source::security, std::nullopt}, {"name", Source::security, std::nullopt},
        {"sector", Source::security, std::nullopt}, {"industry", Source::security, std::nullopt},
        {"open", Source::bar, std::nullopt},
        {"high", Source::bar, std::nullopt},      {"low", Source::bar, std::nullopt},
        {"close", Source::bar, std::nullopt},     {"volume", Source::bar, std::nullopt},
        {"score", Source::rank, std::nullopt},    {"rsi2", Source::binding, std::nullopt},
        {"trend", Source::binding, std::nullopt}, {"oversold", Source::condition, std::string("Bool")}};
    return columns;
}

// `rows` rows spread over days of `members` members each, as the engine writes them.
inline fs::path scanFile(int64_t rows, int members, const char* name) {
    // The name alone decides the path, so two calls with the same name share one file.
    const fs::path file = fs::temp_directory_path() / name;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    const char* words[] = {"Ember", "Delta", "Cedar", "Zenith", "Granite", "Meridian", "Summit", "Foxglove", "Atlas"};
    const char* kinds[] = {"Partners Corp.", "Capital Inc.", "Labs Inc.", "Technologies Inc.", "Brands Inc."};
    const char* sectors[] = {"Technology", "Health Care", "Financials", "Energy", "Industrials", "Utilities"};
    const char* industries[] = {"Semiconductor Equipment and Materials", "Regional Banks and Thrifts",
                                "Oil and Gas Exploration and Production", "Electric Utilities and Power"};
    std::string text = "date,id,ticker,name,sector,industry,open,high,low,close,volume,score,rsi2,trend,oversold\n";
    // Room for about 170 bytes a row, so that the text seldom or never has to be moved as it
    // grows.
    text.reserve(size_t(rows) * 170);
    char line[400];
    for (int64_t i = 0; i < rows; ++i) {
        // Rows run through all members before the day advances, so members must not be zero. With
        // 500 members, row 1,234 is member 234 on the third day, 2024-01-04. Days are calendar
        // days, weekends included.
        const int member = int(i % members);
        const auto day = qm::core::Day::fromDaysSinceEpoch(qm::core::Day{2024, 1, 2}.daysSinceEpoch() + i / members);
        const double close = 20 + 300 * unit(random), rsi = 100 * unit(random);
        // The text columns depend on the member alone, so they repeat from day to day: member 10
        // has id 11, ticker T0010 and the name "Delta Capital Inc. 10". The divisors 9, 5, 6 and 4
        // are the lengths of the arrays above and must change with them. Score is the negated rsi,
        // so the lowest rsi ranks highest.
        std::snprintf(line, sizeof line,
                      "%s,%d,T%04d,\"%s %s %d\",%s,%s,%.2f,%.2f,%.2f,%.2f,%lld,%.6f,%.6f,%.6f,%s\n", day.iso().c_str(),
                      member + 1, member, words[member % 9], kinds[(member / 9) % 5], member, sectors[member % 6],
                      industries[member % 4],
                      close * 0.99, close * 1.01, close * 0.98, close, (long long)(100000 + member * 997),
                      -rsi, rsi, close * 0.95, rsi < 10 ? "true" : "false");
        text += line;
    }
    qm::core::writeFileAtomically(file, text);
    return file;
}

}  // namespace qm::bench
