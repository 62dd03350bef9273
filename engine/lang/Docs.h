#pragma once
// Documentation tables of statements, keywords, units and diagnostics, shared by quick help,
// completions and the "language" reference topic.
#include <string_view>
#include <utility>
#include <vector>

namespace qm::engine::lang {

struct Form {
    std::string_view form;
    std::string_view what;
};

struct StatementDoc {
    std::string_view key;         // anchor suffix: "enter", "max-bars"
    std::string_view heading;     // "enter", "max bars"
    std::string_view insert;      // what completion inserts: "enter long when "
    std::string_view title;       // the main form: "stop 5%"
    std::string_view summary;
    std::string_view lineResults;
    std::string_view defaultText;
    std::vector<Form> forms;
};

struct KeywordDoc {
    std::string_view word;
    std::string_view title;
    std::string_view summary;
    std::vector<Form> forms;
};

struct UnitDoc {
    std::string_view name;
    std::string_view summary;
};

struct DiagnosticDoc {
    std::string_view code;
    std::string_view title;  // what the diagnostic is about, in words: the heading of its help
    std::string_view severity;
    std::string_view message;
};

const std::vector<StatementDoc>& statementDocs();
// The statement a word starts (`max` with the word after it): nullptr when none.
const StatementDoc* statementDoc(std::string_view first, std::string_view second = {});
const std::vector<KeywordDoc>& keywordDocs();
const KeywordDoc* keywordDoc(std::string_view word);
const std::vector<UnitDoc>& unitDocs();
const std::vector<DiagnosticDoc>& diagnosticDocs();

}  // namespace qm::engine::lang
