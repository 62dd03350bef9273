#pragma once
// Whether a script is a strategy or a scan, by the first word of its first line that is neither
// blank, a "//" comment, nor a "language" line.
#include <optional>
#include <string_view>

#include "core/messages/ScriptKind.h"

namespace qm::kit {

// "strategy" gives a strategy, "scan" a scan; any other deciding word, or no deciding line,
// gives nothing. Words compare exactly; a "//" anywhere (inside quotes too) starts a comment.
std::optional<core::ScriptKind> scriptKindOf(std::string_view text);

}  // namespace qm::kit
