#pragma once
// One row of "fills.csv": a fill of an order.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"
#include "core/run/RunCodes.h"
#include "core/run/RunLookups.h"
#include "core/values/Values.h"

namespace qm::core {

struct FillRow {
    std::optional<int64_t> strategy;  // the portfolio strategy's index
    int64_t seq = 0;
    int64_t orderSeq = 0;
    Moment moment;
    SecurityID security;
    Side side = Side::buy;
    Quantity qty;
    Quantity requested;
    Money price;
    Money commission;
    FillReason reason = FillReason::entrySignal;

    static constexpr std::string_view fileName = "fills.csv";
    static constexpr std::string_view header = "seq,order_seq,date,id,side,qty,requested,price,commission,reason";

    static FillRow read(const CSVFile::Row& row, const RunLookups& lookups);
    static std::vector<FillRow> readFile(const CSVFile& file, const RunLookups& lookups);
    // Quantities are written as their steps; the reader scales them by the security's decimals.
    // With `sink`, the bytes go to it in pieces as they are encoded (CSVWriter::streamTo) and the
    // answer is empty.
    // Without `withHeader`, only the rows' lines (a later part of a file encoded in parts).
    static std::string fileBytes(std::span<const FillRow> rows, bool withStrategy = false,
                                 const CSVWriter::Sink& sink = nullptr, bool withHeader = true);

    friend bool operator==(const FillRow&, const FillRow&) = default;
};

}  // namespace qm::core
