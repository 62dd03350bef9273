#pragma once
// The look-ups on open data: a security's bars, tickers resolved on a day, and securities found
// by ticker or name. All of them see only what the lockbox lets through.
#include <optional>
#include <string>
#include <vector>

#include "core/assist/FoundSecurities.h"
#include "core/messages/Bars.h"
#include "core/messages/TickerResolution.h"
#include "core/values/Day.h"
#include "core/values/SecurityID.h"
#include "engine/data/OpenStore.h"

namespace qm::engine::data {

// The most bars one "data.bars" reply holds. A longer range given by the caller is refused with
// BAD_REQUEST and details {"bars": its count, "limit": this}; without days the engine picks the
// latest bars up to this many. A single day is always served.
inline constexpr size_t kMaxBarsPerReply = 100'000;

// "data.bars". Throws DataError NOT_FOUND for an unknown security, BAD_REQUEST for a range that
// is backwards or too large.
core::Bars barsOf(const OpenStore& open, core::SecurityID id, std::optional<core::Day> from, std::optional<core::Day> to);

// "data.resolve": one result per ticker, in order; tickers compare without letter case. Without a
// day, the open data's last visible day is used.
core::TickerResolution resolveTickers(const OpenStore& open, const std::vector<std::string>& tickers,
                                      std::optional<core::Day> date);

using core::FoundSecurities;
using core::FoundSecurity;

// The default number of matches of "data.find".
inline constexpr int64_t kDefaultFindLimit = 50;

// "data.find": matches rank exact ticker first (any ticker the security carried), then ticker
// prefix, then name prefix, then name containing the query (letter case ignored); ties by ticker,
// then id. An empty query lists the securities by ticker. Only securities with visible bars count.
FoundSecurities findSecurities(const OpenStore& open, const std::string& query, std::optional<int64_t> limit);


}  // namespace qm::engine::data
