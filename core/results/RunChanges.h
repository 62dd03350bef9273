#pragma once
// The answer to "run.compare": what differs between two finished runs — their scripts, settings
// and params — and their trades matched by strategy, security, side and entry day.
//
// On the wire a group of matched trades ("both") nests both runs' tallies and side records, while
// a group of one run's trades ("only_a", "only_b") carries its tally keys and each row's side keys
// flat beside the others. In memory both kinds are one Group of Trades with optional sides.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/run/Direction.h"
#include "core/values/Values.h"

namespace qm::core {

struct RunChanges {
    struct Run {
        std::string name;
        std::string title;
        std::string fingerprint;
        Currency currency = Currency::usd();
        std::optional<std::vector<std::string>> strategies;
        Money closedPnL;  // "closed_pnl"

        static Run fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Run&, const Run&) = default;
    };

    struct Script {
        struct Line {
            enum class Kind { same, added, removed };
            Kind kind = Kind::same;
            std::string text;
            std::optional<int64_t> a;  // 1-based line number in the first run's script
            std::optional<int64_t> b;  // likewise in the second run's

            static Line fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Line&, const Line&) = default;
        };

        // One row of a shown diff: a line in full, or a count of unchanged lines left out.
        struct Piece {
            enum class Kind { line, folded };
            Kind kind = Kind::line;
            Line line;           // for `line`
            int64_t folded = 0;  // for `folded`: always 1 or more

            static Piece of(Line l) { return {Kind::line, std::move(l), 0}; }
            static Piece fold(int64_t count) { return {Kind::folded, {}, count}; }
            friend bool operator==(const Piece&, const Piece&) = default;
        };

        std::optional<int64_t> strategy;
        std::optional<std::string> a;
        std::optional<std::string> b;
        bool same = true;
        std::vector<Line> lines;

        // The lines to show: every added and removed line with `context` unchanged lines on each
        // side of it; the rest of each stretch of unchanged lines folds into one count. A stretch
        // that starts the script keeps only its last lines, one that ends it only its first.
        std::vector<Piece> pieces(int64_t context) const;

        static Script fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Script&, const Script&) = default;
    };

    struct Setting {
        std::string path;  // dotted, e.g. "run.initial_cash"
        Json a;            // null where the run has no such setting
        Json b;

        static Setting fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Setting&, const Setting&) = default;
    };

    struct Param {
        std::string name;
        std::optional<double> a;
        std::optional<double> b;

        static Param fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Param&, const Param&) = default;
    };

    struct Tally {
        int64_t closed = 0;
        Money closedPnL;  // "closed_pnl"
        int64_t open = 0;
        Money openPnL;  // "open_pnl"

        static Tally fromJson(const JsonIn& in);
        // "closed", "open", "closed_pnl", "open_pnl"
        Json toJson() const;
        void putInto(Json& object) const;
        friend bool operator==(const Tally&, const Tally&) = default;
    };

    struct Side {
        int64_t trade = 0;
        std::optional<Moment> exit;
        int64_t quantity = 0;  // steps
        Money pnl;

        static Side fromJson(const JsonIn& in);
        Json toJson() const;
        void putInto(Json& object) const;
        friend bool operator==(const Side&, const Side&) = default;
    };

    struct Trade {
        enum class Change { exit, quantity, pnl };

        // A row's identity: the strategy and the trade's identifier in each run that has it.
        struct ID {
            std::optional<int64_t> strategy;
            std::optional<int64_t> a;
            std::optional<int64_t> b;
            friend bool operator==(const ID&, const ID&) = default;
            friend auto operator<=>(const ID&, const ID&) = default;
        };

        // The first and last day a trade spans in one run, both included.
        struct Days {
            Day first;
            Day last;
            friend bool operator==(const Days&, const Days&) = default;
        };

        std::optional<int64_t> strategy;
        SecurityID security;  // "id"
        std::string ticker;
        Direction side = Direction::long_;
        Day entry;
        int64_t decimals = 0;
        std::optional<Side> a;
        std::optional<Side> b;
        std::vector<Change> changed;

        ID id() const { return {strategy, a ? std::optional<int64_t>(a->trade) : std::nullopt,
                                b ? std::optional<int64_t>(b->trade) : std::nullopt}; }
        // One side's quantity in the trade's decimals.
        Quantity quantity(const Side& side) const { return {side.quantity, int(decimals)}; }
        // From the entry day to the side's exit day; the entry day alone while the side is open
        // (or when its exit day is not after the entry).
        Days days(const Side& side) const {
            Days d{entry, entry};
            if (side.exit && entry < side.exit->day) d.last = side.exit->day;
            return d;
        }

        // The second run's P&L less the first's, when the trade is in both.
        std::optional<Money> pnlChange() const {
            if (!a || !b) return std::nullopt;
            return Money{b->pnl.micros - a->pnl.micros};
        }
        friend bool operator==(const Trade&, const Trade&) = default;
    };

    struct Group {
        int64_t trades = 0;
        int64_t unchanged = 0;
        std::optional<Tally> a;
        std::optional<Tally> b;
        std::vector<Trade> rows;
        bool truncated = false;
        friend bool operator==(const Group&, const Group&) = default;
    };

    struct Trades {
        Group both;
        Group onlyA;  // "only_a"
        Group onlyB;  // "only_b"
        friend bool operator==(const Trades&, const Trades&) = default;
    };

    Run a;
    Run b;
    bool sameData = true;  // "same_data"
    std::string headline;
    std::vector<Script> scripts;
    std::vector<Setting> settings;
    std::vector<Param> params;
    Trades trades;

    // Every listed key is required; a failure anywhere fails the whole record.
    static RunChanges fromJson(const JsonIn& in);
    // The wire form: "a", "b", "same_data", "headline", "scripts", "settings", "params", "trades".
    Json toJson() const;

    friend bool operator==(const RunChanges&, const RunChanges&) = default;
};

template <>
struct EnumText<RunChanges::Script::Line::Kind> {
    static constexpr std::array<std::pair<RunChanges::Script::Line::Kind, std::string_view>, 3> values{{
        {RunChanges::Script::Line::Kind::same, "same"},
        {RunChanges::Script::Line::Kind::added, "added"},
        {RunChanges::Script::Line::Kind::removed, "removed"},
    }};
};

template <>
struct EnumText<RunChanges::Trade::Change> {
    static constexpr std::array<std::pair<RunChanges::Trade::Change, std::string_view>, 3> values{{
        {RunChanges::Trade::Change::exit, "exit"},
        {RunChanges::Trade::Change::quantity, "quantity"},
        {RunChanges::Trade::Change::pnl, "pnl"},
    }};
};

}  // namespace qm::core
