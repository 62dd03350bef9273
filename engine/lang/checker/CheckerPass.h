#pragma once
// The checker's pass over a parsed script: the names it declares, the type of every expression,
// each statement's rules and the strategy's, then the fields derived for the compiler. Each part
// is a file of this folder: Names.cpp, Typing.cpp, Statements.cpp and Derived.cpp.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lang/Checker.h"
#include "engine/lang/Parser.h"

namespace qm::engine::lang::checking {

// The deepest the checker follows a formula, through the named values it uses.
inline constexpr int kMaxCheckDepth = 2000;

inline bool isPositionStatement(SK k) {
    return k == SK::Exit || k == SK::ExitLong || k == SK::ExitShort || k == SK::Add || k == SK::ScaleOut ||
           k == SK::Stop || k == SK::Target || k == SK::Trail;
}

inline bool isWholeValue(double v) { return std::isfinite(v) && v == std::floor(v); }

inline std::string bars(int64_t k) { return std::to_string(k) + (k == 1 ? " bar" : " bars"); }

class Checker {
public:
    Checker(Analysis& a, const DataNames* data) : a_(a), s_(a.script), text_(a.script.text), data_(data) {}
    void run();

private:
    Analysis& a_;
    Script& s_;
    std::string_view text_;
    const DataNames* data_;
    std::vector<int> bindingState_;  // 0 new, 1 visiting, 2 done
    // How deep type() recurses now: a formula and the named values it reaches through. Bounded, so
    // that names referring to names further down the script can't exhaust the stack.
    int typeDepth_ = 0;
    bool typeDepthReported_ = false;
    std::vector<ExprInfo> bindingInfo_;
    std::set<int> usedParams_;       // statements of param declarations read somewhere
    std::map<std::string, std::vector<int>, std::less<>> paramStmts_;  // every declaration of a name
    int suggestions_ = 0;            // bounded, so that a huge text can't make the check slow
    void useParam(std::string_view w) {
        auto it = paramStmts_.find(w);
        if (it != paramStmts_.end()) usedParams_.insert(it->second.begin(), it->second.end());
    }

    // context while typing one statement
    SK ctxKind_ = SK::Unknown;
    const char* timeframe_ = nullptr;

    void problem(std::string code, std::string message, uint32_t start, uint32_t end,
                 core::Severity sev = core::Severity::error) {
        s_.problems.push_back({sev, std::move(code), std::move(message), start, end});
    }
    void warning(std::string code, std::string message, uint32_t start, uint32_t end) {
        problem(std::move(code), std::move(message), start, end, core::Severity::warning);
    }
    Expr& ex(int i) { return s_.exprs[static_cast<size_t>(i)]; }
    ExprInfo& in(int i) { return a_.info[static_cast<size_t>(i)]; }
    std::string src(int i) {
        const Expr& e = ex(i);
        std::string t(text_.substr(e.start, e.end - e.start));
        // One line in messages.
        for (auto& c : t)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        std::string out;
        for (char c : t)
            if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
        return out;
    }

    void collectNames();
    void findCycles();
    ExprInfo typeBinding(int stmt);
    void type(int e);
    void typeName(int e);
    void typeCall(int e);
    void typeSeriesCall(int e, const SeriesSpec& sp);
    void compare(int e, int a, int b, std::string_view op);
    void arith(int e);
    void needCondition(int e, std::string_view context);
    void needNumber(int e, std::string_view op);
    void needCount(int e, std::string_view what, int64_t min, bool allowZero = false);
    void wholeWindow(int arg, std::string_view what, int minWindow, std::string_view fname);
    // A constant whole number of bars (a number, or params declared with whole values), named
    // `label` in the problems; false once the expression is marked bad.
    bool wholeBars(int e, const std::string& label);
    void checkStatements();
    void checkStatement(int si);
    void strategyRules();
    void derive();
    std::string suggestName(std::string_view w);
    std::string suggestFunction(std::string_view w, bool withString);
    void markParamsInText(uint32_t start, uint32_t end);
    void paramRefs(int e, std::vector<std::string>& out);
    double hiOf(int e) { return e >= 0 ? in(e).iv.hi : 0; }
    double defOf(int e) { return e >= 0 ? in(e).iv.def : 0; }
};

}  // namespace qm::engine::lang::checking
