#pragma once
// The engine's reply to "signals": where the signals went, how many there were, the strategy that
// goes with them and the script's warnings.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/Diagnostic.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct SignalsResult {
    struct Counts {
        int64_t entriesLong = 0;   // "entries_long"
        int64_t entriesShort = 0;  // "entries_short"
        int64_t exitsLong = 0;     // "exits_long"
        int64_t exitsShort = 0;    // "exits_short"
        std::vector<std::string> aux;

        static Counts fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    std::string outDir;  // "out_dir"
    Counts counts;
    JSONValue strategy;  // any JSON value, null included, but the key must be there
    std::vector<Diagnostic> scriptWarnings;  // "script_warnings"

    static SignalsResult fromJson(const JsonIn& in);
    // "out_dir", "counts", "strategy", "script_warnings"
    Json toJson() const;

    friend bool operator==(const SignalsResult&, const SignalsResult&) = default;
};

// The reply to "debug.sleep".
struct SleepResult {
    int64_t sleptMs = 0;  // "slept_ms"

    static SleepResult fromJson(const JsonIn& in) { return {in.object().required<int64_t>("slept_ms")}; }
    Json toJson() const { return Json{{"slept_ms", sleptMs}}; }
    friend bool operator==(const SleepResult&, const SleepResult&) = default;
};

}  // namespace qm::core
