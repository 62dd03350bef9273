/*
 * Holds the prose of the manual and the example scripts as compile-time string views, one constant
 * per topic or script, split between the namespaces referenceText and exampleText. Each topic is
 * markdown in the form parseMarkdown reads, and each heading carries an explicit anchor, so its
 * wording can change without breaking a link. Each example is a whole script that opens with its
 * own comment lines, which are part of the text shown. Several topics quote names, limits and
 * counts from the scripts, so the two halves have to be edited together.
 */
#pragma once
// The reference topics written as a user's manual, and the example scripts the language topic shows.
#include <string_view>

namespace qm::engine::lang::referenceText {

// The raw literal begins right after its opening delimiter, so the title is the very first
// character and no blank line comes before it. The exits described for `rsi2_pullback` (a strong
// close, ten days, a stop) restate the exit, max bars and stop lines of rsi2Pullback below; change
// both together. The names `SYN500` and `SYNSPY` are used again by momentumRotation.
inline constexpr std::string_view start = R"QLMDOC(# Getting Started {#start}

Quillmar tests trading rules on historical prices. You write a rule as a short script, run it over the data, and read what it would have done, trade by trade.

## The sample project {#the-sample-project}

The sample project holds ten years of synthetic prices for 500 stocks (the index `SYN500`) and a market fund (`SYNSPY`), with every example script. Nothing in it is real market data, so you can try everything without fitting a result to history you know.

## A first run {#a-first-run}

Open `rsi2_pullback`. It buys a short dip in a stock that is in an uptrend and sells on the first strong close, after ten days or at a stop.

1. Choose the script in the sidebar.
2. Run it. The engine checks the script first; a script with errors does not run.
3. The Summary shows the equity curve, the headline figures and how far the run can be trusted.

## A trade {#a-trade}

Every trade lists its entry and exit, the reason it closed (exit signal, time exit, stop loss, …) and its profit. Choose a trade to see it on its security's chart, with the script's lines drawn as they were known at each close.

## Check it reproduces {#check-it-reproduces}

A saved run keeps its script, its settings and the fingerprint of its data. Rerunning it from its own folder must give every file byte for byte; any difference is reported with the files that changed.
)QLMDOC";

// Drawdowns here are 0 or below, while the research topic gives `max_drawdown` as a positive
// fraction, so the sign has to be stated wherever the figure appears. An example of the excursion
// rule: 100 shares bought at 10, 50 of them sold at 12 for a gain of 100, and the rest marked at a
// low of 9 stand at 100 − 50 = 50, not at −50.
inline constexpr std::string_view results = R"QLMDOC(# Reading a Run {#results}

A run folder holds the daily equity, the fills, the trades, the orders and the warnings of one simulation, plus a summary.

## Summary figures {#summary-figures}

Returns and drawdowns are fractions: 0.05 is a 5% gain, and a drawdown is 0 or below. The compound annual growth rate, the Sharpe and Sortino ratios and the ulcer index come from the daily equity.

## A trade's excursions {#excursions}

Each trade lists its MAE and MFE: the worst and the best its profit stood at while it was open, taken at every bar's low and high and at its fills. A trade that sold part of its position along the way (a scale out, a partial target, a trim) counts what that sale made as well as the shares it still held, so its profit before costs always lies between its MAE and its MFE.

## Line results {#line-results}

With line statistics on, each statement of the script reports what it did: how many members the universe had, how often a filter held, the distribution of a binding's values, how many signals an entry statement gave and how crowded the ranking was.

## Warnings {#warnings}

Warnings never stop a run. They say where the script read something the data lacks (a ticker that starts late, an index that is missing) or where a setting had no effect.
)QLMDOC";

// The fill modes named here are the language's own words, listed in contextualWords in Words.cpp,
// and must be spelled alike. Commission example: with a minimum of 1 and 0.005 per share, 100
// shares cost 1 and 1000 shares cost 5. Cap example: at 5% of a bar of 10000 units, an order for
// 800 fills 500; the other 300 are dropped for an entry and wait for the next open for an exit.
inline constexpr std::string_view settings = R"QLMDOC(# Run Settings {#settings}

Settings say how the simulated account trades: starting cash, costs, the volume cap and how orders fill.

## Costs {#costs}

Commission per fill is the larger of the minimum and per-share plus per-trade plus a percentage of the value. Slippage always works against the trader.

## Fill timing {#fill-timing}

Orders made at a close fill at the next open by default (`fill next_open`). `fill next_close` waits a whole bar. `fill same_close_approx` fills at the signal's own close and flags every such trade as approximate, since that close is not known until it prints.

## Volume cap {#volume-cap}

Every order may take at most a set share of its bar's volume. The rest of an entry is cancelled; the rest of an exit carries over to the next open.
)QLMDOC";

// The title and the first section have the same words, so their explicit anchors, `research` and
// `is-this-result-luck`, are what tells them apart. The positive `max_drawdown` makes the sample
// formula rise with quality: 0.12 growth over a 0.2 fall gives 0.6. The 50 settings quoted for
// `down_days_overtuned` are the 5 × 10 values of the two params in downDaysOvertuned, so a new
// range there makes this number stale.
inline constexpr std::string_view research = R"QLMDOC(# Is This Result Luck? {#research}

A backtest that was tuned over many settings will look better than it is. Quillmar counts the settings you tried and says how much of the best result could be luck.

## Is this result luck? {#is-this-result-luck}

A search runs every combination of a script's param ranges (or a random sample of them) and ranks the trials by a fitness measure. The verdict combines the deflated Sharpe ratio, which discounts the best Sharpe for the number of trials, with the probability that the best in-sample setting is below the median out of sample. `down_days_overtuned` tries 50 settings to show the effect.

| Measure | Meaning |
|---|---|
| `sharpe` | the Sharpe ratio, annualised |
| `cagr` | compound annual growth |
| `max_drawdown` | the deepest fall, as a positive fraction |

A fitness formula combines measures: `cagr / max_drawdown`, or `sharpe - 0.5 * volatility`.

## The lockbox {#the-lockbox}

Seal the most recent years of data before you tune anything. While the lockbox is sealed no run, search or chart reads past its date. Open it once, when the script is final, and test on the held-back years.

## Walk-forward {#walk-forward}

A walk-forward search tunes on one stretch and tests on the next, fold after fold, and joins the test stretches into one run.
)QLMDOC";

// Being a raw literal, the fenced command keeps its backslashes and double quotes exactly as a
// user types them; an ordinary literal would need each one escaped. Because cells are unquoted, a
// name in the import format has no way to hold a comma. Prices stay as traded: a close of 100
// before a two-for-one split is written as 100, and reads as 50 only when seen from a bar after
// the split.
inline constexpr std::string_view importData = R"QLMDOC(# Importing Data {#import}

A data store is a folder that Quillmar builds from your files. It is never changed in place: an update writes a new store that extends the old one.

## Your own data {#your-own-data}

Bring data in one of three forms: the import format below, one CSV file per symbol (date, open, high, low, close, volume), or a vendor export. Every problem is reported with the file and its line, and nothing is imported until the files are consistent.

## The import format {#the-import-format}

A folder of CSV files with a header line, comma-separated cells without quoting, dates as `YYYY-MM-DD`.

| File | Columns |
|---|---|
| `securities.csv` | `id,kind,name,currency,exchange,sector,industry` |
| `tickers.csv` | `id,ticker,from,to` |
| `bars.csv` | `id,date,open,high,low,close,volume` |
| `actions.csv` | `id,date,type,value` (splits as a ratio, dividends per share) |
| `rates.csv` | `currency,date,rate` |
| `sessions.csv` | `exchange,open,close,timezone` |
| `rolls.csv` | `id,date,ratio` |

Prices are as traded; splits are applied by the engine as of each bar, so no value looks ahead.

## From Norgate {#from-norgate}

Norgate Data runs on Windows, so its data comes across through a script that writes it in the import format. In the Data Library window choose Import ▸ Norgate Export Script… and save `norgate_export.py` where Windows can open it, such as a folder your virtual machine shares.

On Windows, with Norgate Data Updater running, install Norgate's Python package once with `pip install norgatedata`, then run the script with the folder to write to and the databases to export:

```
python norgate_export.py "D:\Shared\Norgate US" --database "US Equities" --database "US Equities Delisted"
```

It writes `securities.csv`, `tickers.csv`, `bars.csv` and `actions.csv` into that folder: prices as traded, splits and dividends as actions, delisted securities with their last day. Back in Quillmar choose Import ▸ CSV Folder… and pick the folder; to add newer days later, run the script into the same folder and choose Update from Source.
)QLMDOC";

// Two tag cells hold a vertical bar inside backticks, as in `{{field|csv}}`, so splitting table
// rows at every bar would tear them apart. The sample template writes limit and stop side by side
// because a field with no value writes nothing, so an order with just one of them shows just that
// price. For `steps` and `decimals`, a quantity of 1.25 can be given as 125 steps with 2 decimals.
inline constexpr std::string_view orders = R"QLMDOC(# Next-Day Orders {#orders}

After the last close of the data, a run can list the orders the script would place for the next session: entries, exits, and the stop and target levels of held positions.

## Order lists {#order-lists}

The orders are written with a template: the default CSV lists the ticker, side, quantity, order type and limit or stop price. Templates substitute fields only; they run no code.

The order list has the columns `strategy,id,ticker,name,contract,action,quantity,type,limit,stop,estimate,value,currency,reason,due_since`, one row per order. Quantities and prices are plain decimal numbers in units; an order still waiting from an earlier session gives the day it first fell due in `due_since`. Text cells holding a comma, a quote or a line break are quoted, and one starting with `=`, `+`, `-` or `@` is written after a `'` so that a spreadsheet shows it rather than running it.

The Interactive Brokers basket, for BasketTrader, has the columns `Action,Quantity,Symbol,SecType,Exchange,Currency,TimeInForce,OrderType,LmtPrice,AuxPrice`: market orders at the open go as `MKT` with `OPG`, at the close as `MOC`, limits as `LMT` and stops as `STP`. Check the basket in TWS before you transmit it.

## Order templates {#order-templates}

A template file of your own says how to write each order. It is plain text in which tags between `{{` and `}}` are replaced; everything else is written as it stands.

| Tag | Writes |
|---|---|
| `{{field}}` | the field's value; a field with no value writes nothing |
| `{{field|csv}}` | the value as a CSV cell: quoted when it holds a comma, quote or line break, and after a `'` when it starts with `=`, `+`, `-` or `@` |
| `{{field|xml}}` | the value with `&`, `<`, `>`, `"` and `'` written as XML entities |
| `{{#orders}}` … `{{/orders}}` | the text between, once for each order, in order |
| `{{! note }}` | nothing: a comment |
| `\{{` | a literal `{{` |

A `{{#orders}}` or `{{/orders}}` tag standing alone on its line (blanks around it allowed) takes the whole line with it, so the block's lines are written without blank lines around them. Blocks do not nest, and each tag ends on the line it starts on.

Fields of the run, usable anywhere: `run`, `after` (the run's last day; the orders are for the session after it), `data_last`, `status`, `count` (the number of orders), `market_buys`, `market_sells`, `live` (`true` or `false`).

Fields of an order, usable inside the block: `number` (1, 2, …), `strategy`, `id`, `ticker`, `name`, `action` (`BUY`, `SELL`, `SHORT` or `COVER`), `quantity` (in units), `steps` and `decimals` (the quantity as whole steps of 10 to the power minus decimals), `type` (`MARKET_OPEN`, `MARKET_CLOSE`, `LIMIT` or `STOP`), `limit`, `stop`, `estimate` (the price the value is estimated at), `value`, `currency` (`USD` when the security names none), `contract` and `point_value` (futures), `coin` and `forex` (`true` or `false`), `reason`, `due_since`. Prices and values are decimal numbers in units of the price currency.

An example that writes one line per order:

```
Orders for the session after {{after}}
{{#orders}}
{{action}} {{quantity}} {{ticker}} {{type}} {{limit}}{{stop}}
{{/orders}}
```

A template runs no code and reads no other file. A template file may be at most 64 KiB, and what it writes at most 4 MiB; past that the export stops with an error. An unknown field, filter or block, a tag left open, or a block never closed stops it too, and the error names the line.

## What is left out {#what-is-left-out}

Intraday scripts and scripts that are flat at the close have no orders for the next session. Coins, futures and currency pairs are left out of broker basket files.
)QLMDOC";

// The fills columns are an input format that users build files for, so a renamed or reordered
// column here has to match what the import accepts. Recognising a repeated file matters because
// fills add up: 100 shares bought and imported twice would otherwise show as a position of 200 and
// upset the matching against the replay.
inline constexpr std::string_view live = R"QLMDOC(# Trading It Live {#live}

A live account follows a script in real trading: you import your broker's fills and statements, and Quillmar replays the script over the same days to show where reality and the backtest part.

## Importing fills {#importing-fills}

Fills come from a broker's statement export or from a fills CSV with `date,ticker,side,quantity,price,commission`. A file imported twice is recognised and not counted again.

## Tracking {#tracking}

Each real fill is matched with the replay's: matched, missed, extra or late. The tracking figures say how far the account's returns stray from the script's.
)QLMDOC";

// The title holds a typographic apostrophe, which is more than one byte in UTF-8; the explicit
// anchor keeps it out of links. The rule for completed periods is the same one the daily, weekly
// and monthly functions state in Words.cpp: on a Wednesday, a weekly value is still the one from
// the week that ended before.
inline constexpr std::string_view verification = R"QLMDOC(# How It’s Checked {#verification}

Quillmar's numbers are checked before a release and on every run you make.

## Golden replays {#golden-replays}

A set of reference runs is kept with the engine. Every engine release reruns them and compares every file byte for byte; a change in any figure has to be explained in the release notes.

## Reproducible runs {#reproducible-runs}

The same script, data, settings and seed give byte-identical files. No random number is drawn without a recorded seed, and no output depends on the order of a hash map.

## No look-ahead {#no-look-ahead}

Every value a script computes at a close uses only bars up to that close: prices are split-adjusted as of each bar, named tickers are joined as of the bar's close, and weekly or monthly values change only when the period completes. The look-ahead check reruns a signals command on cut copies of the data and compares the rows.
)QLMDOC";

}  // namespace qm::engine::lang::referenceText

namespace qm::engine::lang::exampleText {

// The negated rank puts the lowest RSI first: readings of 3 and 8 rank as −3 and −8, so the 3
// comes ahead. The longest lookback is the 200-bar average, which has no value on a security's
// first 199 bars. The two param ranges give 6 × 7 = 42 combinations for a search. The start topic
// walks a new user through this script, so its behaviour is described there too.
inline constexpr std::string_view rsi2Pullback = R"QLMEX(// Buys a short dip in a stock that's in an uptrend: the two-day RSI falls
// under a threshold while the close holds above its 200-day average.
// Sells on the first strong close, after ten days, or at an 8% stop.
language 1
strategy "RSI(2) pullback" {
  universe   stocks
  filter     close > $5 and adv(20) > $2000000
  trend      sma(close, 200)
  rsi2       rsi(close, 2)
  enter long when close > trend and rsi2 < entry_level
  rank by    -rsi2
  size       equal weight, max 10 positions
  exit when  rsi2 > 70 or close > sma(close, 5)
  max bars   10
  stop       stop_pct%
  fill       next_open
  param      entry_level = 10 in 5..30 step 5
  param      stop_pct = 8 in 4..16 step 2
}
)QLMEX";

// The entry asks for `streak` true values in the last `streak` bars, which means an unbroken run,
// and since count takes unknown as not true, a bar without a known previous close breaks it.
// Negating roc ranks the deepest fall first: −0.08 becomes 0.08 and beats 0.03. The ranges give 5
// × 10 = 50 settings, a number repeated in the script's own comment and in the research topic.
inline constexpr std::string_view downDaysOvertuned = R"QLMEX(// Buys a stock after a streak of down closes and sells it a fixed number of
// days later. Its two params are tuned over 50 settings: run a search and
// read the verdict to see whether the best setting is luck.
language 1
strategy "Down days, over-tuned" {
  universe   stocks
  filter     adv(20) > $1000000
  down       close < close[1]
  enter long when count(down, streak) == streak
  rank by    -roc(close, streak)
  size       equal weight, max 10 positions
  max bars   hold
  fill       next_open
  param      streak = 3 in 1..5 step 1
  param      hold = 5 in 1..10 step 1
}
)QLMEX";

// Sizing and trailing stop both use 3 * atr(20), and have to keep the same distance for the 1%
// risk to hold. With equity of 100000 and an ATR of 2, the risk of 1000 over a distance of 6 gives
// about 166 shares; at a price of 100 that is worth over 16000, so the 10% position cap is what
// binds. Entry needs a fresh cross, so a stock whose averages crossed earlier is not bought.
inline constexpr std::string_view maTrend = R"QLMEX(// Holds a stock while its fast average is above its slow one. Sizes each
// position so that three ATRs of adverse move cost 1% of equity, and trails
// a stop three ATRs below the highest high since entry.
language 1
strategy "Moving average trend" {
  universe   stocks, etfs
  filter     adv(50) > $5000000
  fast_ma    ema(close, fast)
  slow_ma    sma(close, slow)
  enter long when crosses_above(fast_ma, slow_ma)
  exit when  fast_ma < slow_ma
  rank by    roc(close, 100)
  size       risk 1% per 3 * atr(20)
  max positions 20
  max position 10%
  trail      3 * atr(20) of high
  fill       next_open
  param      fast = 20 in 5..50 step 5
  param      slow = 100 in 50..250 step 25
}
)QLMEX";

// Momentum compares the close 21 bars back with the one 252 bars back, so it needs 253 bars: 100
// then and 130 later gives 0.3, whatever the last month did. Keeping the top 20 while holding at
// most 10 leaves a margin, so a holding that slips to rank 14 is not swapped out at once.
// `market_up` has the same value for every member on a bar, so it turns all entries on or off
// together.
inline constexpr std::string_view momentumRotation = R"QLMEX(// Each month, holds the ten strongest members of the index by twelve-month
// momentum that skips the last month, while the market fund trades above
// its 200-day average. A holding stays while it ranks in the top twenty.
language 1
strategy "Momentum rotation" {
  universe   members("SYN500")
  filter     adv(20) > $1000000
  market_up  close("SYNSPY") > sma(close("SYNSPY"), 200)
  momentum   close[21] / close[252] - 1
  enter long when market_up and momentum > 0
  rank by    momentum
  size       equal weight, max 10 positions
  rebalance  every month, band 20%, keep top 20
  stop       25%
  fill       next_open
}
)QLMEX";

// A scan lists candidates and trades nothing, so it has no entry, exit or size, and the condition
// that a strategy would put in its entry sits in the filter. Trend, RSI and the range of the
// threshold match rsi2Pullback, but that script also demands a minimum price and dollar volume, so
// a stock listed here may still be one it would not buy.
inline constexpr std::string_view oversoldAboveTrend = R"QLMEX(// Stocks in an uptrend whose two-day RSI has dropped under a threshold:
// candidates for a pullback entry, the most oversold first.
language 1
scan "Oversold above trend" {
  universe   stocks
  trend      sma(close, 200)
  rsi2       rsi(close, 2)
  stretch    close / trend - 1
  filter     close > trend and rsi2 < level
  rank by    -rsi2
  param      level = 10 in 5..30 step 5
}
)QLMEX";

}  // namespace qm::engine::lang::exampleText
