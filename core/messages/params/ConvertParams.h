#pragma once
// The params of "data.convert": foreign data to convert into an import-format folder.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/ConversionOptions.h"
#include "core/messages/DateOrder.h"
#include "core/values/Currency.h"

namespace qm::core {

struct ConvertParams {
    std::string src;
    std::string out;
    std::string kind;  // "ohlcv", "futures" or "sharadar"
    std::vector<std::string> etfs;
    std::vector<std::string> neverTraded;  // "never_traded"
    std::vector<std::string> crypto;
    bool dollarVolume = false;  // "dollar_volume"
    DateOrder dateFormat = DateOrder::automatic;  // "date_format"
    std::vector<std::string> forex;
    std::optional<std::string> exchange;
    std::optional<Currency> currency;
    std::optional<std::string> with;
    std::optional<std::string> session;

    // Per-symbol files or a futures folder converted with the user's options: kind "futures" when
    // the options say so, else "ohlcv"; every option copied, the date order as "date_format".
    static ConvertParams of(std::string src, std::string out, const ConversionOptions& options);
    // The vendor tables: kind "sharadar", empty lists, no dollar volume, date order "auto".
    static ConvertParams sharadar(std::string src, std::string out);

    static ConvertParams fromJson(const JsonIn& in);
    // "src", "out", "kind", "etfs", "crypto", "with"?, "session"?, "forex", "exchange"?, "currency"?,
    // "never_traded", "dollar_volume", "date_format"; the lists always, also when empty.
    Json toJson() const;

    friend bool operator==(const ConvertParams&, const ConvertParams&) = default;
};

}  // namespace qm::core
