#pragma once
// Editor services: completions at the caret ("script.complete") and what the editor shows about a
// place ("script.info": the word, its quick help, the enclosing call's tip, its definition).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/assist/ScriptCompletion.h"
#include "core/assist/ScriptInfo.h"

namespace qm::engine::lang {

// Names of the open data that completions offer inside quotes.
struct AssistData {
    struct Named {
        std::string name;
        std::string detail;  // a security's name, an index's member count, or ""
    };
    std::vector<Named> tickers, indexes, sectors, industries, exchanges, series;
};

core::ScriptCompletion complete(std::string_view source, int64_t offset, const AssistData* data = nullptr);
core::ScriptInfo info(std::string_view source, int64_t offset);

// Anchor ids of the language reference: "function-rsi", "statement-max-bars", "keyword-per", …
std::string anchorId(std::string_view prefix, std::string_view word);

}  // namespace qm::engine::lang
