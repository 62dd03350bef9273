/*
 * Groups the comparison into nested value types that LiveTracking holds by value, so copying one
 * copies the whole tree. JSON enters through read or fromJson and leaves through toJson, and the
 * types carry stored results rather than computing them. std::optional marks a value that may be
 * missing, which is different from a stored 0. Equality goes member by member all the way down, so
 * a NaN in one of the doubles makes two otherwise identical records unequal.
 */
#pragma once
// How a live account tracks the backtest of its strategy: "tracking.json" in the account folder,
// also the "tracking" member of the engine's live replies. Days and months stay texts.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LiveTracking {
    struct Account {
        std::string name;
        std::string firstSession;  // "first_session"
        std::string dataLast;      // "data_last"
        int64_t fills = 0;
        int64_t waitingFills = 0;    // "waiting_fills"
        int64_t transfers = 0;
        int64_t statementLines = 0;  // "statement_lines"
        // Texts in the order of the input; the order counts when two accounts are compared.
        std::vector<std::string> warnings;
        static Account fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Account&, const Account&) = default;
    };
    struct Headline {
        Money equity;
        Money backtestEquity;  // "backtest_equity"
        Money gap;
        // Test before use: this and returnGap may be empty even though gap always has a value.
        std::optional<double> gapPct;     // "gap_pct"
        std::optional<double> returnGap;  // "return_gap"
        std::string since;
        std::string through;
        static Headline fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Headline&, const Headline&) = default;
    };
    // One shape for both sides of the comparison, used for yours and for backtest, so the two can
    // be shown next to each other field by field.
    struct Figures {
        Money endEquity;                    // "end_equity"
        std::optional<double> totalReturn;  // "total_return"
        std::optional<double> cagr;
        std::optional<double> sharpe;
        // Not optional, so a default-made Figures has a drawdown of 0, while its total return,
        // CAGR and Sharpe are empty.
        double maxDrawdown = 0;             // "max_drawdown"
        int64_t closedTrades = 0;           // "closed_trades"
        int64_t openTrades = 0;             // "open_trades"
        static Figures fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Figures&, const Figures&) = default;
    };
    // Member order matters, because fromJson fills the three by position.
    struct Relation {
        std::optional<double> correlation;
        std::optional<double> beta;
        std::optional<double> trackingError;  // "tracking_error"
        static Relation fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Relation&, const Relation&) = default;
    };
    struct Execution {
        int64_t rows = 0;
        // A number per status text. The keys are plain strings, not an enum, so code that looks
        // one up must be ready for it to be absent.
        std::map<std::string, int64_t> byStatus;  // "by_status"
        Money priceGap;                           // "price_gap"
        std::optional<double> priceGapBps;        // "price_gap_bps"
        Money commissionGap;                      // "commission_gap"
        Money missedValue;                        // "missed_value"
        Money extraValue;                         // "extra_value"
        int64_t lateFills = 0;                    // "late_fills"
        int64_t lateDaysMax = 0;                  // "late_days_max"
        int64_t sellsStillDue = 0;                // "sells_still_due"
        static Execution fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Execution&, const Execution&) = default;
    };
    struct Statement {
        struct Month {
            std::string month;
            Money model;
            Money statement;
            // Returns a reference into this object: it is valid as long as the Month lives, and it
            // changes when month is assigned.
            const std::string& id() const { return month; }
            static Month fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Month&, const Month&) = default;
        };
        // Adds a gap to the model and statement pair, which Month doesn't have; code that needs a
        // monthly gap has to work it out from the two amounts.
        struct Total {
            Money model;
            Money statement;
            Money gap;
            static Total fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Total&, const Total&) = default;
        };
        struct Category {
            std::string name;
            std::vector<Month> months;
            Total total;
            // The raw code identifies a category, not its title: two unknown names share the title
            // "Other" but keep different ids.
            const std::string& id() const { return name; }
            // "Dividends", "Interest", …; "Other" for a name it doesn't know.
            std::string title() const;
            static Category fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Category&, const Category&) = default;
        };
        // Pairs a model amount with a statement amount, where either side may be missing. Empty
        // means there is no such amount, so it shouldn't be shown or added up as a zero entry.
        struct Dividend {
            std::optional<std::string> ticker;
            std::optional<std::string> exDate;  // "ex_date"
            std::optional<Money> model;
            std::optional<std::string> paid;
            std::optional<Money> statement;
            static Dividend fromJson(const JsonIn& in);
            Json toJson() const;
            friend bool operator==(const Dividend&, const Dividend&) = default;
        };
        int64_t lines = 0;
        std::vector<Category> categories;
        std::vector<Dividend> dividends;
        std::vector<std::string> notes;
        static Statement fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Statement&, const Statement&) = default;
    };

    Account account;
    Headline headline;
    // Absent figures are an empty optional, so check yours and backtest separately before reading
    // them.
    std::optional<Figures> yours;
    std::optional<Figures> backtest;
    // Always present as an object, even when none of its three numbers is.
    Relation relation;
    Execution execution;
    Statement statement;

    // Reads a "tracking.json"; throws the read error or the JSON error.
    static LiveTracking read(const std::filesystem::path& file);
    static LiveTracking fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const LiveTracking&, const LiveTracking&) = default;
};

}  // namespace qm::core
