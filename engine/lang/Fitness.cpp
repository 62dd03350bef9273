/*
 * Turns a formula's text into a value by tokenising it whole, then computing the result directly
 * while parsing, with no tree built in between. Precedence comes from the calls: sums are made of
 * products, products of factors, and a bracketed factor starts a sum again. Checking and
 * evaluating share this path, so both refuse the same syntax; checking merely runs without
 * metrics. Every refusal travels as one thrown message, caught at the two public functions: one
 * reports it, the other returns nothing.
 */
#include "engine/lang/Fitness.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/lang/Words.h"

namespace qm::engine::lang {

namespace {

// Names match exactly, case included. The refusal message in tokens() spells this list out by
// hand, so the two must change together. On equally close spellings the earlier name is suggested.
const char* const kNames[] = {"cagr", "total_return", "volatility", "sharpe", "sortino", "max_drawdown", "mar", "ulcer", "upi"};

// The text keeps what the user typed, for messages; parsing goes by the kind and value.
struct FTok {
    char kind;  // 'n' number, 'w' name, one of + - * / ( ), 'e' end
    std::string text;
    double value = 0;
};

struct Failed {
    std::string message;
};

// The deepest a formula may nest: brackets inside brackets, and signs before them (each sign
// holds what follows it as a bracket does).
constexpr int kMostNesting = 199;

// Throws at the first character or name it can't accept, so these errors come before any syntax
// error. The list returned ends with an 'e' token.
std::vector<FTok> tokens(std::string_view s) {
    std::vector<FTok> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') { ++i; continue; }
        // U+2212 minus, U+00D7 times, U+00F7 division
        if (s.substr(i, 3) == "\xE2\x88\x92") { out.push_back({'-', "−"}); i += 3; continue; }
        // The typographic signs get the ASCII kind, so the parser knows one form of each operator,
        // while messages still show the sign typed.
        if (s.substr(i, 2) == "\xC3\x97") { out.push_back({'*', "×"}); i += 2; continue; }
        if (s.substr(i, 2) == "\xC3\xB7") { out.push_back({'/', "÷"}); i += 2; continue; }
        if (c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')') {
            out.push_back({static_cast<char>(c), std::string(1, static_cast<char>(c))});
            ++i;
            continue;
        }
        if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j + 1 < s.size() && s[j] == '.' && std::isdigit(static_cast<unsigned char>(s[j + 1]))) {
                ++j;
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            // An exponent is taken only when digits follow: `2e3` is one number, 2000, but `2e`
            // leaves the `e` to be read as a name, and refused.
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
                    j = k;
                }
            }
            FTok t{'n', std::string(s.substr(i, j - i))};
            std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.value);
            out.push_back(t);
            i = j;
            continue;
        }
        if (std::isalpha(c) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            std::string w(s.substr(i, j - i));
            bool known = false;
            for (auto n : kNames) known |= w == n;
            if (!known) {
                std::string best;
                int bestD = 100;
                for (auto n : kNames)
                    if (qualifies(w, n) && editDistance(w, n) < bestD) { bestD = editDistance(w, n); best = n; }
                if (!best.empty()) throw Failed{"unknown name `" + w + "`; did you mean `" + best + "`?"};
                throw Failed{"`" + w +
                             "` isn't a measure: use cagr, total_return, volatility, sharpe, sortino, max_drawdown, mar, ulcer or upi."};
            }
            out.push_back({'w', w});
            i = j;
            continue;
        }
        // The UTF-8 lead byte gives the character's length, so the message quotes a whole
        // character and not its first byte.
        size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        throw Failed{"`" + std::string(s.substr(i, len)) +
                     "` can't be used in a formula: use numbers, measure names, + − * / and parentheses."};
    }
    out.push_back({'e', ""});
    return out;
}

// Serves one pass: the position isn't reset. It steps past operators, operands and brackets but
// not past the end token, which keeps every index in range.
class FParser {
public:
    FParser(std::vector<FTok> t, const std::map<std::string, double>* m) : t_(std::move(t)), m_(m) {}
    // A complete sum must reach the end token: `2 3` stops at `3` and asks for an operator, `2)`
    // has a bracket left over.
    double formula() {
        double v = sum();
        if (t_[p_].kind == ')') throw Failed{"`)` has no matching `(`."};
        if (t_[p_].kind != 'e') throw Failed{"expected an operator before `" + t_[p_].text + "`."};
        return v;
    }
    bool usedName = false;
    bool missing = false;

private:
    std::vector<FTok> t_;
    const std::map<std::string, double>* m_;
    size_t p_ = 0;
    int depth_ = 0;

    // Looping groups from the left: `10 - 4 - 3` is 6 - 3 = 3.
    double sum() {
        double v = product();
        while (t_[p_].kind == '+' || t_[p_].kind == '-') {
            char op = t_[p_++].kind;
            double r = product();
            v = op == '+' ? v + r : v - r;
        }
        return v;
    }
    double product() {
        double v = factor();
        while (t_[p_].kind == '*' || t_[p_].kind == '/') {
            char op = t_[p_++].kind;
            double r = factor();
            if (op == '*') v *= r;
            else if (r == 0) missing = true, v = NAN;
            else v /= r;
        }
        return v;
    }
    double factor() {
        // Each bracket and each sign is one level; the number or measure inside them one more.
        ++depth_;
        if (t_[p_].kind == '(' && depth_ > kMostNesting)
            throw Failed{"brackets nest more than " + std::to_string(kMostNesting) + " deep."};
        if (depth_ > kMostNesting + 1)
            throw Failed{"the formula nests more than " + std::to_string(kMostNesting) +
                         " deep: each bracket and each sign counts."};
        // Lowers the depth on each return, so brackets side by side don't add up; only those still
        // open count.
        struct D { int& d; ~D() { --d; } } guard{depth_};
        const FTok& t = t_[p_];
        switch (t.kind) {
        case '+': ++p_; return factor();
        // A sign takes just the next factor, so `2 - -3` is 5.
        case '-': ++p_; return -factor();
        case 'n': ++p_; return t.value;
        case 'w': {
            ++p_;
            usedName = true;
            // When only checking, every measure reads as 0. Dividing by one then sets `missing`,
            // which checkFitness therefore doesn't consult.
            if (!m_) return 0;
            auto it = m_->find(t.text);
            if (it == m_->end()) { missing = true; return NAN; }
            return it->second;
        }
        case '(': {
            ++p_;
            double v = sum();
            if (t_[p_].kind != ')') {
                if (t_[p_].kind == 'e') throw Failed{"`(` is never closed."};
                throw Failed{"expected an operator before `" + t_[p_].text + "`."};
            }
            ++p_;
            return v;
        }
        case ')':
            if (p_ == 0) throw Failed{"`)` has no matching `(`."};
            [[fallthrough]];
        default: {
            std::string after = p_ == 0 ? t.text : t_[p_ - 1].text;
            if (p_ == 0 && t.kind == ')') throw Failed{"`)` has no matching `(`."};
            throw Failed{"expected a number, a measure or `(` after `" + after + "`."};
        }
        }
    }
};

}  // namespace

core::FitnessCheck checkFitness(std::string_view formula) {
    core::FitnessCheck r;
    try {
        auto t = tokens(formula);
        if (t.size() == 1) throw Failed{"The formula is empty."};
        FParser p(std::move(t), nullptr);
        p.formula();
        if (!p.usedName) throw Failed{"The formula uses no measure, so every trial would tie."};
        r.ok = true;
    } catch (const Failed& f) {
        r.ok = false;
        r.error = f.message;
    }
    return r;
}

std::optional<double> evaluateFitness(std::string_view formula, const std::map<std::string, double>& metrics) {
    try {
        auto t = tokens(formula);
        if (t.size() == 1) return std::nullopt;
        FParser p(std::move(t), &metrics);
        double v = p.formula();
        // The flags are final only once formula() has returned. With `sharpe / (mar - mar)` the
        // divisor is 0, so `missing` is set and no value is given.
        if (!p.usedName || p.missing || !std::isfinite(v)) return std::nullopt;
        return v;
    } catch (const Failed&) {
        return std::nullopt;
    }
}

}  // namespace qm::engine::lang
