/*
 * Composes an error's whole sentence once, at construction, and keeps its parts beside it for
 * comparing and hashing; separately, it turns arbitrary bytes into valid UTF-8.
 */
#include "core/csv/RunFileError.h"

#include "core/io/Utf8.h"

namespace qm::core {

namespace {
std::string sentence(const std::string& file, int64_t line, const std::string& message) {
    std::string s = file;
    if (line >= 1) s += ", line " + std::to_string(line);
    s += ": ";
    s += message;
    return s;
}
}  // namespace

// The base is initialised before the members, so the sentence is built while the parameters still
// hold their text; only then are they moved from.
RunFileError::RunFileError(std::string file, int64_t line, std::string message)
    : std::runtime_error(sentence(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

std::string utf8Lossy(std::string_view s) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // A broken sequence (its longest valid prefix) becomes one replacement character.
        const Utf8Step step = utf8StepAt(s, i);
        if (step.complete) out.append(s.substr(i, step.length));
        else out += kReplacement;
        i += step.length;
    }
    return out;
}

}  // namespace qm::core
