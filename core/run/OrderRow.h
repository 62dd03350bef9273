#pragma once
// One row of "orders.csv": an order and what became of it.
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

struct OrderRow {
    std::optional<int64_t> strategy;
    int64_t seq = 0;
    Moment createdAt;
    std::optional<Moment> dueAt;
    SecurityID security;
    Side side = Side::buy;
    OrderKind kind = OrderKind::marketOpen;
    Quantity qty;
    std::optional<Money> limitPrice;
    std::optional<Money> stopPrice;
    FillReason reason = FillReason::entrySignal;
    OrderStatus status = OrderStatus::filled;
    bool approximate = false;

    std::optional<Day> forDay() const { return dueAt ? std::optional<Day>(dueAt->day) : std::nullopt; }

    static constexpr std::string_view fileName = "orders.csv";
    static constexpr std::string_view header =
        "seq,created,for_date,id,side,kind,qty,limit_px,stop_px,reason,status,approximate";

    static OrderRow read(const CSVFile::Row& row, const RunLookups& lookups);
    static std::vector<OrderRow> readFile(const CSVFile& file, const RunLookups& lookups);
    // With `sink`, the bytes go to it in pieces as they are encoded (CSVWriter::streamTo) and the
    // answer is empty.
    // Without `withHeader`, only the rows' lines (a later part of a file encoded in parts).
    static std::string fileBytes(std::span<const OrderRow> rows, bool withStrategy = false,
                                 const CSVWriter::Sink& sink = nullptr, bool withHeader = true);

    friend bool operator==(const OrderRow&, const OrderRow&) = default;
};

}  // namespace qm::core
