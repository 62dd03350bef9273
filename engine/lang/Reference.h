#pragma once
// The reference topics the engine serves ("reference"): markdown written as a user's manual, each
// topic parsed into blocks. The "language" topic is generated from the checker's own tables.
#include <string>
#include <string_view>
#include <vector>

#include "core/assist/ReferenceTopic.h"

namespace qm::engine::lang {

// Markdown to blocks: headings (an explicit `{#id}` at the end of a heading sets its anchor; else
// the text lower-cased with hyphens), paragraphs, bulleted and numbered lists, fenced code and tables.
std::vector<core::DocBlock> parseMarkdown(std::string_view markdown);

// The markdown of the "language" topic.
std::string languageMarkdown();

// Every topic, in the order the help lists them.
const core::ReferenceResult& referenceTopics();

}  // namespace qm::engine::lang
