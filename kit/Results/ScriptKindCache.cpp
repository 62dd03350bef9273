/*
 * Answers from the check when it names a kind, then from an entry whose modification time still
 * matches, and only then reads the source and stores the result.
 */
#include "kit/Results/ScriptKindCache.h"

#include <system_error>

#include "kit/Results/ScriptKindOf.h"

namespace qm::kit {

std::optional<core::ScriptKind> ScriptKindCache::kind(const ScriptFile& script, const core::ScriptCheck* check, const Source& source) {
    if (check && check->kind) return check->kind;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(script.url, ec);
    const Modified modified = ec ? Modified() : Modified(time);
    auto it = entries_.find(script.relativePath);
    // Two failed time reads compare equal, so the stored answer, even none, holds until the time
    // can be read.
    if (it != entries_.end() && it->second.modified == modified) return it->second.kind;
    std::optional<core::ScriptKind> kind;
    if (auto text = source ? source(script) : std::nullopt) kind = scriptKindOf(*text);
    entries_.insert_or_assign(script.relativePath, Entry{modified, kind});
    return kind;
}

}  // namespace qm::kit
