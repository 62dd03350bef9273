#pragma once
// Writes a folder in the data library's import format (securities.csv, tickers.csv, bars.csv and
// an empty actions.csv) holding daily bars of the given securities, for flows that import a second
// data entry and open it in a project. Every weekday from `from` to `to` gets a bar; the close of
// the i-th weekday is `base + i % 5`, the open a quarter below it, the high half above and the low
// three quarters below, so prices read from this data are told apart from any other at a glance.
#include <QDate>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qm::test {

struct ImportSecurity {
    int64_t id = 0;
    std::string ticker;
    double base = 1000;
};

// The lowest and highest close written for a security of `base`.
inline double lowestClose(double base) { return base; }
inline double highestClose(double base) { return base + 4; }

// Four stocks with ids from `firstId` on, none of them an index: ACME, BOLT, CRUX and DYNO.
inline std::vector<ImportSecurity> fourStocksFrom(int64_t firstId) {
    return {{firstId, "ACME", 50}, {firstId + 1, "BOLT", 60}, {firstId + 2, "CRUX", 70}, {firstId + 3, "DYNO", 80}};
}

inline void writeImportFolder(const std::filesystem::path& folder, const std::vector<ImportSecurity>& securities,
                              QDate from, QDate to) {
    std::filesystem::create_directories(folder);
    const std::string first = from.toString(Qt::ISODate).toStdString();
    std::ofstream names(folder / "securities.csv");
    names << "id,name,kind,exchange,currency,sector,industry,delisted,delist_reason\n";
    std::ofstream tickers(folder / "tickers.csv");
    tickers << "id,ticker,from,to\n";
    std::ofstream bars(folder / "bars.csv");
    bars << "id,date,open,high,low,close,volume\n";
    for (const auto& s : securities) {
        names << s.id << ',' << s.ticker << " Other,STOCK,NYSE,USD,,,,\n";
        tickers << s.id << ',' << s.ticker << ',' << first << ",\n";
        int i = 0;
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            if (day.dayOfWeek() > 5) continue;
            const double close = s.base + i % 5;
            bars << s.id << ',' << day.toString(Qt::ISODate).toStdString() << ',' << close - 0.25 << ',' << close + 0.5 << ','
                 << close - 0.75 << ',' << close << ',' << 50000 + i % 100 << '\n';
            ++i;
        }
    }
    std::ofstream(folder / "actions.csv") << "ticker,date,kind,num,den,amount,cash\n";
}

}  // namespace qm::test
