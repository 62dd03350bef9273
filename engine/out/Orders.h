#pragma once
// "run.orders": the orders a finished run's strategy places in the session after its last day.
//
// They are the orders the run leaves pending at its end (exits due at the next open or close, the
// stops and targets of open positions, exits still waiting for a bar) and the entries of its last
// close, which a run does not make since they would fill after it: for those the run's recipe
// (script, params, settings) is run again over the data it was made on (the open data, or the
// version of it the run used), asked to make them too, so they are sized as the run sizes
// entries; a portfolio's strategies are run again together, each order under its strategy's
// name. A run made from a signals folder is run again from the folder and configuration the
// request gives ("signals" with "config"). Where the run can't be run again (no data open, other
// data, a signals run given without its signals) the folder's pending orders are all
// there is. A rerun that doesn't agree with its folder (equity on any day, or what it holds at the
// end) is refused, and so is a walk-forward's joined run, which traded other settings in each
// window. An order that was due on an earlier session and
// is still waiting carries `due_since`, the first session it was due. The orders the backtest
// filled at the last day's close are `excluded`: that close has passed.
//
// A live account's replay (a run folder holding "live.json") answers `live` true. Its orders are
// the account's backtest's pending orders fitted to what the account holds: the last close's
// entries are sized from the account's equity at that close, an entry is left out where the
// account already holds the security, an exit or stop covers all the account holds (a partial
// one the same share of it) and is left out where it holds none, and every sell still due by the
// match rows (CARRIED) becomes a market sell at the open of the account's holding, due since the
// day the strategy sold. A security the account holds and the strategy holds none of, and orders
// nothing of, is sold in full (a short bought back) at the strategy's fill timing, "not held by
// the strategy" (only where the last close's entries are known from a rerun: such a sale could undo
// one). Where the account and the backtest hold different amounts of a security the
// order's reason says so, and `differences` lists each such security with a sentence.
//
// Stop and limit levels are put on the security's price grid (its tick, else the run's tick
// rule, else a cent, or a hundredth of a cent under a dollar, for stocks and funds): a stop the
// way the backtest fills it (a sell's down, a buy's up), a limit so it never trades worse than
// its level (a sell's up, a buy's down).
//
// Prices come from the open data's closes through the run's last day: a market order is valued
// at that close, a limit or stop order at its level. With no data open the status is "unknown"
// and market orders carry no value.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/results/NextOrders.h"
#include "core/results/OrdersParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/Simulation.h"
#include "engine/study/Choices.h"

namespace qm::engine::out {

// The orders of the run folder `dir`. Throws ServeError: "NOT_FOUND" / "BAD_REQUEST" for a
// missing or unfinished folder, "INTRADAY_NO_ORDERS" for a run on intraday bars and
// "FLAT_AT_CLOSE_NO_ORDERS" for one flat at every close (each also as `details.code`).
core::NextOrders nextOrders(const std::filesystem::path& dir, const std::shared_ptr<const data::OpenStore>& open,
                            const sim::SimControl& control = {});
// The same for a run made from a signals folder, replayed from `signals`; signals that are not the
// run's own are refused ("BAD_REQUEST"), as is a folder that can't be read ("SIGNALS_ERROR").
core::NextOrders nextOrders(const std::filesystem::path& dir, const std::shared_ptr<const data::OpenStore>& open,
                            const std::optional<study::SignalsGiven>& signals, const sim::SimControl& control = {});

// The whole request: the orders, then, with a template, the text (`text` without "out") or the
// file written atomically at "out" (its folder made when missing; an existing file replaced),
// reported in `written`. "out" without a template writes the order list. Template failures are
// ServeError "BAD_REQUEST" naming the template file and the line.
core::NextOrders runOrders(const core::OrdersParams& params, const std::shared_ptr<const data::OpenStore>& open,
                           const sim::SimControl& control = {});

}  // namespace qm::engine::out
