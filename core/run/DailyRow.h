#pragma once
// One row of "daily.csv": the account at one day's close.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"
#include "core/values/Values.h"

namespace qm::core {

struct DailyRow {
    Day day;
    Money cash;
    Money shortProceeds;
    Money longValue;
    Money shortValue;
    Money equity;
    Money maintenance;
    Money buyingPower;
    int64_t longs = 0;   // long positions held
    int64_t shorts = 0;  // short positions held
    // Present on every row when the file has the futures (forex) columns, absent otherwise.
    std::optional<Money> futuresLong;
    std::optional<Money> futuresShort;
    std::optional<Money> forexLong;
    std::optional<Money> forexShort;

    static constexpr std::string_view fileName = "daily.csv";
    static constexpr std::string_view header =
        "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short";
    static constexpr std::string_view futuresGroup = "futures_long,futures_short";
    static constexpr std::string_view forexGroup = "forex_long,forex_short";
    static const std::vector<std::string_view>& extras();

    // A row of a file whose header has the futures and/or forex groups as given. The date cell may
    // carry a time of day; only the day is kept. A strategy cell is skipped.
    static DailyRow read(const CSVFile::Row& row, bool futures, bool forex);
    static std::vector<DailyRow> readFile(const CSVFile& file);

    // The file: the futures group when any row has futures values, likewise forex; every row must
    // then have both values of that group. With `withStrategy` each row has an empty strategy cell.
    // With `sink`, the bytes go to it in pieces as they are encoded (CSVWriter::streamTo) and the
    // answer is empty.
    static std::string fileBytes(const std::vector<DailyRow>& rows, bool withStrategy = false,
                                 const CSVWriter::Sink& sink = nullptr);

    friend bool operator==(const DailyRow&, const DailyRow&) = default;
};

}  // namespace qm::core
