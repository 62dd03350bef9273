#pragma once
// Generated market data: deterministic (a fixed seed per preset, seeded generators only), and
// realistic enough to backtest on and to chart.
//
//   "sample"    about 500 stocks over ten years of trading days (2015-2024, a US-like calendar
//               with its holidays), the market fund SYNSPY, a bond fund SYNBND, and the index
//               SYN500 (read-only, never traded) whose members are the stocks. Stocks follow a
//               market factor with volatility clustering and fat-tailed shocks, sector factors and
//               their own moves; some trend, some revert after short dips. They split when
//               expensive, many pay quarterly dividends, some list late, some are acquired
//               (MERGER) or go bankrupt and are delisted, a few change or reuse tickers. Series
//               "borrow_rate" (annual percent) and "htb" (1 = hard to borrow) come monthly. A few
//               anomalies are planted for the quality check: a gap, a bad print, zero-volume days,
//               an unrecorded split, a split the prices don't show, a dividend the price doesn't
//               show, bars that end without a delisting and a bar on a Saturday.
//   "small"     20 stocks, SYNSPY and SYN500 over two years: tiny and fast, for tests.
//   "intraday"  10 stocks and SYNSPY in 5-minute bars, session 09:30-16:00, over 30 sessions.
#include <optional>
#include <string_view>

#include "core/messages/SynthPreset.h"
#include "engine/data/MarketData.h"

namespace qm::engine::data {

using core::SynthPreset;

MarketData generateSynthetic(SynthPreset preset);

// The trading days of the generator's US-like calendar from `first` through `last`: weekdays
// without New Year, Martin Luther King Day, Presidents' Day, Good Friday, Memorial Day, Juneteenth
// (from 2022), Independence Day, Labor Day, Thanksgiving and Christmas (observed on the nearest
// weekday).
std::vector<DayNumber> usTradingDays(Day first, Day last);

}  // namespace qm::engine::data
