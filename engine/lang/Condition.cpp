/*
 * Checks a lone condition by wrapping it as the filter line of a small scan and running the
 * ordinary analysis on that text. The params and the usable bindings come after the condition, so
 * its text starts at a fixed offset and `add` can map each finding back. A second walk over the
 * filter's expression tree reports what would read a security's own bars. The wrapper text is
 * returned as `program`.
 */
#include "engine/lang/Condition.h"

#include <functional>
#include <set>

#include "engine/lang/Checker.h"

namespace qm::engine::lang {

ConditionCheck checkCondition(std::string_view condition, const std::vector<std::string>& paramNames,
                              std::string_view script) {
    // The script's bindings: those that read no security of their own come along; the others are
    // remembered so that naming one is explained.
    std::string bindings;
    // `std::less<>` lets the lookup below take a string_view without building a string.
    std::set<std::string, std::less<>> securityBindings;
    if (!script.empty()) {
        Analysis s = analyse(script);
        for (const auto& st : s.script.stmts) {
            if (st.kind != SK::Binding || st.failed || st.expr < 0) continue;
            const ExprInfo& i = s.info[static_cast<size_t>(st.expr)];
            if (i.bad) continue;
            // Bindings that failed or carry a problem were skipped above and are not remembered,
            // so naming one of them stays a plain unknown name.
            if (i.own || i.cross || i.barsHeld) {
                securityBindings.insert(st.name.text);
                continue;
            }
            bindings += "  " + std::string(script.substr(st.start, st.end - st.start)) + "\n";
        }
    }
    // The condition is checked as the filter of a scan whose other lines declare the params and
    // the bindings; only what lies in the condition's own text is reported.
    const std::string head = "scan \"when\" {\n  universe all\n  filter ";
    std::string text = head + std::string(condition) + "\n";
    for (const auto& p : paramNames) text += "  param " + p + " = 1\n";
    text += bindings;
    text += "}\n";
    Analysis a = analyse(text);
    ConditionCheck r;
    r.program = text;
    const int64_t from = static_cast<int64_t>(head.size());
    const int64_t to = from + static_cast<int64_t>(condition.size());
    LineIndex li(condition);
    auto add = [&](core::Diagnostic d) {
        // Drops findings about the wrapper's own lines. The head is 38 bytes long, so a span
        // 38..43 in the program becomes 0..5 in the condition.
        if (d.span.start < from || d.span.end > to) return;
        uint32_t s = static_cast<uint32_t>(d.span.start - from), e = static_cast<uint32_t>(d.span.end - from);
        d.span = li.span(s, e);
        // Position 1 skips the opening backtick and 6 is the length of `filter`, a word the user
        // never wrote.
        if (d.message.rfind("`filter` needs a condition", 0) == 0) d.message.replace(1, 6, "when");
        if (d.code == "UNKNOWN_NAME" && securityBindings.count(condition.substr(s, e - s))) {
            d.code = "NEEDS_SECURITY";
            d.message = "a condition has no security of its own: name a ticker, as in `close(\"SPY\")`";
        }
        r.diagnostics.push_back(std::move(d));
    };
    for (const auto& d : a.check.diagnostics) {
        // The wrapper declares every param of the run, and a condition need not use them all.
        if (d.code == "UNUSED_PARAM") continue;
        add(d);
    }
    // What reads a security of its own.
    int filterExpr = -1;
    for (const auto& st : a.script.stmts)
        if (st.kind == SK::Filter && !st.failed) filterExpr = st.expr;
    std::function<void(int)> walk = [&](int e) {
        if (e < 0) return;
        const Expr& x = a.script.exprs[static_cast<size_t>(e)];
        const ExprInfo& i = a.info[static_cast<size_t>(e)];
        bool own = false;
        if (x.kind == EK::Name && i.ref == Ref::Series) own = true;
        if (x.kind == EK::Call) {
            const FunctionSpec* f = findFunction(x.name);
            if (f && (f->ownBars || f->crossSection)) own = true;
            // With one argument the series is read for the evaluated security; a second argument
            // keeps it out of this case.
            if (f && f->fn == Fn::series && x.args.size() < 2) own = true;
            if (f && !f->ownBars && !f->crossSection && f->fn != Fn::series) {
                // A function with its x left out reads the evaluated security's close.
                if (static_cast<int>(x.args.size()) < static_cast<int>(f->args.size()) && !f->args.empty() &&
                    f->args[0].kind == ArgKind::Series && x.args.empty())
                    own = true;
            }
        }
        if (own) {
            // Offsets are into the wrapper text, as `add` expects; the zeros for line and column
            // are replaced there.
            add(core::Diagnostic{core::Severity::error, "NEEDS_SECURITY",
                                 "a condition has no security of its own: name a ticker, as in `close(\"SPY\")`",
                                 core::Span{x.wordStart, x.kind == EK::Call ? x.end : x.wordEnd, 0, 0}});
            // The arguments are not walked, so one call gives one report rather than another for
            // each part inside it.
            return;
        }
        for (int arg : x.args) walk(arg);
    };
    walk(filterExpr);
    std::stable_sort(r.diagnostics.begin(), r.diagnostics.end(), [](const core::Diagnostic& p, const core::Diagnostic& q) {
        if (p.span.start != q.span.start) return p.span.start < q.span.start;
        return p.span.end < q.span.end;
    });
    r.ok = std::none_of(r.diagnostics.begin(), r.diagnostics.end(),
                        [](const core::Diagnostic& d) { return d.severity == core::Severity::error; });
    // A blank condition gets its own error, whatever the analysis made of the empty filter line.
    if (condition.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        r.ok = false;
        r.diagnostics.push_back(core::Diagnostic{core::Severity::error, "SYNTAX_ERROR", "expected a condition", li.span(0, 0)});
    }
    return r;
}

}  // namespace qm::engine::lang
