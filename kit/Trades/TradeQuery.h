#pragma once
// The trade list's search: words look for a ticker or name, "open", "flagged" and "doubtful" pick
// trades, "exit:" an exit reason, a year or a year-month the entry date, and "held"/"bars" or
// "pnl"/"p&l"/"profit" with >, >=, <, <= compare a figure. Parsing never fails: anything else is a
// word. A trade matches when every term holds.
#include <string>
#include <vector>

#include "kit/History/RunFilter.h"
#include "kit/Trades/TradeItem.h"

namespace qm::kit {

class TradeQuery {
public:
    enum class Kind { words, year, month, held, pnl, exit, open, flagged, doubtful };
    struct Term {
        Kind kind = Kind::words;
        std::string text{};  // words and exit: as typed
        int year = 0;
        int month = 0;
        RunFilter::Comparison comparison = RunFilter::Comparison::above;
        double number = 0;  // held: bars; pnl: currency units

        static Term words(std::string w) { return {Kind::words, std::move(w)}; }
        static Term yearTerm(int y) { return {Kind::year, {}, y}; }
        static Term monthTerm(int y, int m) { return {Kind::month, {}, y, m}; }
        static Term compare(Kind k, RunFilter::Comparison c, double n) { return {k, {}, 0, 0, c, n}; }
        static Term exitTerm(std::string t) { return {Kind::exit, std::move(t)}; }
        static Term keyword(Kind k) { return {k}; }
        friend bool operator==(const Term&, const Term&) = default;
    };

    TradeQuery() = default;
    explicit TradeQuery(const std::string& text);

    const std::vector<Term>& terms() const { return terms_; }
    bool isEmpty() const { return terms_.empty(); }
    bool hasKeyword(Kind k) const;
    // Whether `item` holds every term; `doubtful` says whether the run's analysis doubts it.
    bool matches(const TradeItem& item, bool doubtful) const;

    friend bool operator==(const TradeQuery&, const TradeQuery&) = default;

private:
    std::vector<Term> terms_;
    std::vector<std::string> folded_;  // each term's text folded once, for the word and exit tests
};

}  // namespace qm::kit
