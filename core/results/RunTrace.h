#pragma once
// The trace of one security in a finished run, bar by bar: universe membership, the script's named
// values and conditions, the ranking score, the sides entered, the bars on which statements made
// rows, and futures rolls. The engine writes it as one JSON file for "run.trace".
//
// Every per-bar list ("member", a line's or condition's "values", the rank's "values") is meant to
// hold an entry for each element of "dates", index for index. A trace whose lists are shorter or
// longer is read as it is; readers take per-bar values through the *At members, which give
// unknown (or no membership) past the end of a list, so that no reader walks past one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/Moment.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct RunTrace {
    // A security as traces and day choices name it. The kind is the engine's word, carried as text.
    struct Security {
        SecurityID id;
        std::string ticker;
        std::string name;
        std::string kind;

        static Security fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Security&, const Security&) = default;
    };

    struct Line {
        std::string name;
        int64_t line = 0;
        std::string unit;  // "Bool" carries 1 and 0; "Price" marks a price
        // Absent when the engine gives no values for the line, unlike a list of unknowns.
        std::optional<std::vector<std::optional<double>>> values;

        std::optional<double> valueAt(size_t bar) const;

        static Line fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct Condition {
        std::string statement;  // "enter_long", "exit_short", "scale_out", …
        int64_t line = 0;
        std::vector<std::optional<bool>> values;  // unknown is not false

        std::optional<bool> valueAt(size_t bar) const;

        static Condition fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Condition&, const Condition&) = default;
    };

    struct Rank {
        int64_t line = 0;
        std::vector<std::optional<double>> values;

        std::optional<double> valueAt(size_t bar) const;

        static Rank fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Rank&, const Rank&) = default;
    };

    struct Sides {
        bool long_ = false;   // "long"
        bool short_ = false;  // "short"

        static Sides fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Sides&, const Sides&) = default;
    };

    // The bars on which each kind of statement produced a row. Keys begin "entry_" while the
    // statements' keywords begin "enter_".
    struct Rows {
        std::vector<Moment> entryLong;      // "entry_long"
        std::vector<Moment> entryShort;     // "entry_short"
        std::vector<Moment> exitLong;       // "exit_long"
        std::vector<Moment> exitShort;      // "exit_short"
        std::vector<Moment> addLong;        // "add_long"
        std::vector<Moment> addShort;       // "add_short"
        std::vector<Moment> scaleOutLong;   // "scale_out_long"
        std::vector<Moment> scaleOutShort;  // "scale_out_short"

        static Rows fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Rows&, const Rows&) = default;
    };

    struct Roll {
        Day date;
        std::string contract;  // the contract rolled into
        double from = 0;
        double to = 0;

        static Roll fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Roll&, const Roll&) = default;
    };

    Security security;
    std::optional<int64_t> strategy;
    std::vector<Moment> dates;
    std::vector<bool> member;
    std::vector<Line> lines;
    std::vector<Condition> conditions;
    std::optional<Rank> rank;
    Sides sides;
    Rows rows;
    std::optional<std::vector<Roll>> rolls;

    // Whether the security was in the universe on bar `bar` (false past the end of "member").
    bool isMemberAt(size_t bar) const;
    // The bars every per-bar list covers: a chart that walks no further never runs past a list.
    size_t coveredBars() const;

    // Fails on a missing or null required key, a wrong type and a text that is not a moment or
    // day. Lists of other lengths than "dates" are read as they are.
    static RunTrace fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const RunTrace&, const RunTrace&) = default;
};

}  // namespace qm::core
