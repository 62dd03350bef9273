#pragma once
// One token of the runs search: free words, a script, a tag, the flagged mark, or a headline figure
// compared with a number. Parsed from typed text, shown as a chip, and judged against one run.
// The comparison of a figure with a number (">", ">=", "<", "<=") is shared with other searches.
#include <optional>
#include <string>
#include <string_view>

#include "kit/History/RunDigest.h"
#include "kit/History/RunLibrary.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct RunFilter {
    enum class Comparison { above, atLeast, below, atMost };
    enum class Figure { cagr, sharpe, sortino, drawdown, trades };
    enum class Kind { text, script, tag, flagged, figure };

    Kind kind = Kind::text;
    std::string text;  // the words, the script's name or the tag
    Figure figure = Figure::cagr;
    Comparison comparison = Comparison::above;
    double number = 0;  // in the figure's own unit: fractions for CAGR and drawdown

    static RunFilter words(std::string text) { return RunFilter{Kind::text, std::move(text)}; }
    static RunFilter script(std::string name) { return RunFilter{Kind::script, std::move(name)}; }
    static RunFilter tag(std::string name) { return RunFilter{Kind::tag, std::move(name)}; }
    static RunFilter flagged() { return RunFilter{Kind::flagged, {}}; }
    static RunFilter compare(Figure f, Comparison c, double v) { return RunFilter{Kind::figure, {}, f, c, v}; }

    // The structured token typed text stands for ("flagged", "tag:…", "script:…", "cagr > 10"),
    // never a text token; none when the text is no such token.
    static std::optional<RunFilter> token(std::string_view typed);
    // The figure a typed name stands for, after lower-casing: "cagr", "return", "sharpe",
    // "sortino", "dd", "drawdown", "maxdd", "max dd", "trades".
    static std::optional<Figure> named(std::string_view name);
    // "CAGR", "Sharpe", "Sortino", "Max DD", "Trades".
    static std::string title(Figure f);

    // The chip's text: "Script: a", "Tag: keep", "Flagged", "CAGR > 10%", "Sharpe >= 1.5".
    std::string label() const;
    std::string id() const { return label(); }
    // Whether the run passes this token.
    bool matches(const RunEntry& run, const RunDigest* digest, const RunLibrary::Marks& marks) const;

    friend bool operator==(const RunFilter& a, const RunFilter& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::figure) return a.figure == b.figure && a.comparison == b.comparison && a.number == b.number;
        return a.text == b.text;
    }

    // ">", ">=", "<", "<=".
    static std::string_view rawValue(Comparison c) {
        switch (c) {
            case Comparison::above: return ">";
            case Comparison::atLeast: return ">=";
            case Comparison::below: return "<";
            case Comparison::atMost: return "<=";
        }
        return ">";
    }
    static std::optional<Comparison> comparisonNamed(std::string_view raw) {
        if (raw == ">") return Comparison::above;
        if (raw == ">=") return Comparison::atLeast;
        if (raw == "<") return Comparison::below;
        if (raw == "<=") return Comparison::atMost;
        return std::nullopt;
    }
    // Whether `value` stands in relation `c` to `number` (false when either is not a number).
    static bool holds(Comparison c, double value, double number) {
        switch (c) {
            case Comparison::above: return value > number;
            case Comparison::atLeast: return value >= number;
            case Comparison::below: return value < number;
            case Comparison::atMost: return value <= number;
        }
        return false;
    }
};

}  // namespace qm::kit
