/*
 * Turns script text into an Analysis. The parser fills in the script, the Checker then works on
 * that same Analysis, and the collected problems end up sorted, freed of repeats, capped and given
 * line spans. checkScript runs the whole path and keeps just the check.
 */
#include "engine/lang/Checker.h"

#include <algorithm>

#include "engine/lang/Parser.h"
#include "engine/lang/checker/CheckerPass.h"

namespace qm::engine::lang {

namespace {

constexpr size_t kMaxScript = 1u << 20;
constexpr size_t kMaxProblems = 100;

}  // namespace

Analysis analyse(std::string_view text, const DataNames* data) {
    Analysis a;
    // Measured in bytes before any parsing: 1,048,576 still passes, one more returns this single
    // error.
    if (text.size() > kMaxScript) {
        a.script.text = text;
        a.check.ok = false;
        a.check.diagnostics.push_back(
            core::Diagnostic{core::Severity::error, "SCRIPT_TOO_LARGE", "the script is larger than 1 MB", core::Span{0, 0, 1, 1}});
        return a;
    }
    a.script = parseScript(text);
    checking::Checker c(a, data);
    c.run();
    // Diagnostics: ordered, deduplicated, limited.
    LineIndex li(text);
    auto& ps = a.script.problems;
    std::stable_sort(ps.begin(), ps.end(), [](const Problem& x, const Problem& y) {
        if (x.start != y.start) return x.start < y.start;
        if (x.end != y.end) return x.end < y.end;
        if (x.severity != y.severity) return x.severity == core::Severity::error;
        return x.code < y.code;
    });
    std::vector<core::Diagnostic> ds;
    for (const auto& p : ps) {
        core::Diagnostic d{p.severity, p.code, p.message, li.span(p.start, p.end)};
        // Compares neighbours only, so it relies on the sort above to bring repeats together.
        if (!ds.empty() && ds.back() == d) continue;
        ds.push_back(std::move(d));
    }
    // Settled before the cut below, so an error past the cap still makes `ok` false. With 150
    // diagnostics, 99 stay and the notice takes the hundredth place.
    bool anyError = std::any_of(ds.begin(), ds.end(), [](const core::Diagnostic& d) { return d.severity == core::Severity::error; });
    if (ds.size() > kMaxProblems) {
        ds.resize(kMaxProblems);
        ds.back() = core::Diagnostic{core::Severity::warning, "TOO_MANY_PROBLEMS", "more problems follow: fix these first",
                                     core::Span{0, 0, 1, 1}};
    }
    a.check.ok = !anyError;
    a.check.diagnostics = std::move(ds);
    return a;
}

core::ScriptCheck checkScript(std::string_view text, const DataNames* data) { return analyse(text, data).check; }

}  // namespace qm::engine::lang
