#pragma once
// What the convert sheet edits: how per-symbol price files or futures contract folders are to be
// converted into a library entry, and the engine's conversion options it stands for.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/ConversionOptions.h"
#include "core/messages/DateOrder.h"

namespace qm::kit {

struct ConversionSetup {
    std::filesystem::path source;         // the folder to convert
    std::string name;                     // the entry name to make
    std::optional<std::string> updating;  // the entry this conversion updates; nothing for a new entry
    bool futures = false;
    std::optional<std::filesystem::path> with;  // an import-format folder the converted securities join
    std::string etfs;
    std::string neverTraded;
    std::string coins;
    std::string forex;
    bool dollarVolume = false;
    std::string exchange;
    std::string currency;
    core::DateOrder dateOrder = core::DateOrder::automatic;
    std::string session;
    bool needsDateOrder = false;  // the engine found the dates ambiguous; the sheet asks for the order

    static constexpr const char* exchangeProblem =
        "An exchange is a code of 2 to 16 capital letters, digits or _ that starts with a letter, such as ASX or LSE.";
    static constexpr const char* currencyProblem = "A currency is its three-letter code, such as AUD or EUR.";

    // The sentence explaining an invalid exchange (checked first) or currency; nothing when both pass.
    std::optional<std::string> codeProblem() const;
    // Whether the set-up can be converted: a name, a date order once the dates proved ambiguous,
    // and valid codes.
    bool canConvert() const;
    // The engine's options for this set-up; a futures set-up sends none of the per-symbol choices.
    core::ConversionOptions options() const;
    // A ticker field split at commas and white space, empty pieces dropped, upper-cased, in order.
    static std::vector<std::string> tickers(std::string_view text);

    friend bool operator==(const ConversionSetup&, const ConversionSetup&) = default;
};

}  // namespace qm::kit
