#pragma once
// Runs the script front end (lexer, parser, checker, plan compiler) and the editor services on any
// text and checks what must hold for every text. Shared by the regression test over mutated
// examples and the libFuzzer target (fuzz/lang_check.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "engine/lang/Assist.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Condition.h"
#include "engine/lang/Plan.h"

namespace qm::test {

inline bool probeValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        if (n == 3) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) return false;
        }
        if (n == 4) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90) || c > 0xF4) return false;
        }
        i += n;
    }
    return true;
}

// Whether `at` is 0, the end, or the first byte of a character.
inline bool probeBoundary(std::string_view s, int64_t at) {
    if (at <= 0 || at >= static_cast<int64_t>(s.size())) return true;
    return (static_cast<unsigned char>(s[static_cast<size_t>(at)]) >> 6) != 2;
}

// Checks `text` and asks for completions and help at `offset`. Returns "" when everything held,
// otherwise what broke. Exceptions other than the plan's refusal escape to the caller.
inline std::string probeFrontEnd(std::string_view text, int64_t offset) {
    using namespace qm::engine::lang;
    const int64_t size = static_cast<int64_t>(text.size());
    const bool utf8 = probeValidUtf8(text);
    auto range = [&](int64_t a, int64_t b) { return 0 <= a && a <= b && b <= size && (!utf8 || (probeBoundary(text, a) && probeBoundary(text, b))); };

    Analysis a = analyse(text);
    const core::ScriptCheck& check = a.check;
    bool error = false;
    for (const auto& d : check.diagnostics) {
        if (!range(d.span.start, d.span.end)) return "diagnostic " + d.code + " has a span outside the text";
        if (d.span.line < 1 || d.span.col < 1) return "diagnostic " + d.code + " has no 1-based line and column";
        error |= d.severity == core::Severity::error;
    }
    if (check.ok == error) return "ok disagrees with the errors";
    if (check.diagnostics.size() > 101) return "more diagnostics than the cap";
    if (utf8) (void)core::dumpCompact(check.toJson());  // a reply that can't be written would fail the request
    if (check.ok) {
        try {
            (void)Plan::compile(a, {});
        } catch (const PlanError&) {
            // scripts the plan can't evaluate are refused with a sentence
        }
    }

    const core::ScriptCompletion c = complete(text, offset);
    if (!range(c.replace.start, c.replace.end)) return "completion range outside the text";
    if (c.items.size() > 200) return "more than 200 completions";
    if (utf8) (void)core::dumpCompact(c.toJson());
    const core::ScriptInfo i = info(text, offset);
    if (i.word && !range(i.word->start, i.word->end)) return "info word outside the text";
    if (i.call && !range(i.call->open.start, i.call->open.end)) return "call tip outside the text";
    if (i.definition && i.definition->range && !range(i.definition->range->start, i.definition->range->end))
        return "definition outside the text";
    if (utf8) (void)core::dumpCompact(i.toJson());

    // The text as a condition, alone and with itself as the run's script.
    for (std::string_view script : {std::string_view(), text}) {
        const ConditionCheck w = checkCondition(text, {"p"}, script);
        for (const auto& d : w.diagnostics)
            if (!range(d.span.start, d.span.end)) return "condition diagnostic " + d.code + " outside the text";
    }
    return "";
}

}  // namespace qm::test
