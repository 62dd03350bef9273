#pragma once
// Small value types shared by the market data area: security kinds, corporate action kinds, the
// error every data request raises, and day numbers.
//
// Days inside the store are counted as days since 1970-01-01 (int32), the form the columns hold.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/values/Day.h"

namespace qm::engine::data {

using core::Day;

// Days since 1970-01-01.
using DayNumber = int32_t;

inline DayNumber dayNumber(const Day& d) { return static_cast<DayNumber>(d.daysSinceEpoch()); }
inline Day dayOf(DayNumber n) { return Day::fromDaysSinceEpoch(n); }

enum class SecurityKind : uint8_t { stock, etf, index, crypto, future, forex };

// "stock", "etf", "index", "crypto", "future", "forex": the words replies use.
std::string_view kindWord(SecurityKind kind);
// Reads a kind word in any letter case ("STOCK", "Etf", "futures" too); nothing otherwise.
std::optional<SecurityKind> kindFromWord(std::string_view word);

enum class ActionKind : uint8_t { split, dividend, spinoff, merger, roll };

// "SPLIT", "DIVIDEND", "SPINOFF", "MERGER", "ROLL".
std::string_view actionWord(ActionKind kind);
std::optional<ActionKind> actionFromWord(std::string_view word);

// A failure that carries the protocol's error code, what() the user's sentence and `details`,
// optional JSON for the reply (null when there are none). Each area throws its own kind.
class CodedError : public std::runtime_error {
public:
    CodedError(std::string code, const std::string& message, core::Json details = nullptr)
        : std::runtime_error(message), code_(std::move(code)), details_(std::move(details)) {}
    const std::string& code() const { return code_; }
    const core::Json& details() const { return details_; }

private:
    std::string code_;
    core::Json details_;
};

// A failure of a data request: `code` is the protocol's error code ("BAD_REQUEST", "NO_DATA",
// "IMPORT_ERROR", "STORE_ERROR").
class DataError : public CodedError {
public:
    using CodedError::CodedError;
};

// ASCII upper-casing, for tickers and codes.
std::string upperAscii(std::string_view text);

}  // namespace qm::engine::data
