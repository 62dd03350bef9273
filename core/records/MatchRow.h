#pragma once
// One row of a live account replay's "matches.csv": where the account's own fills and the
// strategy's orders meet or fail to meet, by day, security and side.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct MatchRow {
    static constexpr const char* fileName = "matches.csv";
    static constexpr const char* header =
        "date,id,side,status,late,order,model_qty,model_value,model_commission,qty,value,commission,matched,"
        "price_gap,commission_gap,missed_value,extra_value";

    enum class Status { matched, partial, over, missed, carried, late, extra };
    static constexpr std::array<Status, 7> allStatuses{Status::matched, Status::partial, Status::over, Status::missed,
                                                       Status::carried, Status::late,    Status::extra};
    // "Matched", "Smaller", "Larger", "Missed", "Sell carried", "Late", "Not ordered".
    static std::string_view title(Status s);

    int64_t line = 0;  // the header is line 1
    Day day;
    SecurityID security;
    bool buySide = false;
    Status status = Status::matched;
    int64_t late = 0;
    int64_t order = 0;
    Quantity modelQty;
    Money modelValue;
    Money modelCommission;
    Quantity qty;
    Money value;
    Money commission;
    Quantity matched;
    Money priceGap;
    Money commissionGap;
    Money missedValue;
    Money extraValue;

    int64_t id() const { return line; }
    // Value over quantity, per unit; nothing for no quantity or a price out of range.
    std::optional<Money> modelPrice() const { return modelQty.priceOf(modelValue); }
    std::optional<Money> price() const { return qty.priceOf(value); }

    // Reads "matches.csv" of a replay folder, the quantities' decimals taken from its
    // "symbols.json" (0 where it says nothing or can't be read). Throws RunFileError.
    static std::vector<MatchRow> read(const std::filesystem::path& replay);
    // The same from bytes; `decimals` by security.
    static std::vector<MatchRow> fromBytes(std::string bytes, const std::vector<std::pair<SecurityID, int>>& decimals);
    // The file's bytes (sides written "BUY" for the buy side, else "SELL").
    static std::string toBytes(const std::vector<MatchRow>& rows);

    friend bool operator==(const MatchRow&, const MatchRow&) = default;
};

template <>
struct EnumText<MatchRow::Status> {
    static constexpr std::array<std::pair<MatchRow::Status, std::string_view>, 7> values{{
        {MatchRow::Status::matched, "MATCHED"},
        {MatchRow::Status::partial, "PARTIAL"},
        {MatchRow::Status::over, "OVER"},
        {MatchRow::Status::missed, "MISSED"},
        {MatchRow::Status::carried, "CARRIED"},
        {MatchRow::Status::late, "LATE"},
        {MatchRow::Status::extra, "EXTRA"},
    }};
};

}  // namespace qm::core
