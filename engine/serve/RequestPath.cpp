/*
 * Checks the paths a request names before they are used. checkRequestPaths looks up the method in
 * a table of keys, walks to each value in the params and passes its text on to checkedRequestPath,
 * or to refuseNul where a plain word is allowed too. The checks work on the text alone and don't
 * touch the disk. pathWithin stands apart and compares two paths.
 */
#include "engine/serve/RequestPath.h"

#include <algorithm>
#include <climits>
#include <system_error>

#include "engine/serve/ServeError.h"

namespace qm::engine {

namespace fs = std::filesystem;

void refuseNul(const std::string& text, std::string_view key) {
    // The system's calls end a name at its first NUL: the file used would be another one.
    if (text.find('\0') != std::string::npos)
        throw ServeError(core::EngineErrorCode::badRequest,
                         "`" + std::string(key) + "` holds a NUL character, which no file name can hold.");
}

fs::path checkedRequestPath(const std::string& text, std::string_view key) {
    // Comes first, so that the later messages, one of which quotes the path, never carry a NUL.
    refuseNul(text, key);
    fs::path p(text);
    if (text.empty() || !p.is_absolute())
        throw ServeError(core::EngineErrorCode::badRequest, "`" + std::string(key) + "` must be an absolute path.");
    // Walks the parts as written, without normalizing first: that would turn /a/../b into /b and
    // hide the “..”.
    for (const auto& part : p) {
        if (part == "." || part == "..")
            throw ServeError(core::EngineErrorCode::badRequest,
                             "`" + std::string(key) + "` must not hold “.” or “..” parts.");
        // No file system of the engine's holds such a name: nothing is read or made there.
        const size_t length = part.native().size();
        // The limit counts bytes, not characters: with a NAME_MAX of 255, a name of 200 letters
        // “é” in UTF-8 is 400 bytes and is refused.
        if (length > NAME_MAX)
            throw ServeError(core::EngineErrorCode::badRequest,
                             "`" + std::string(key) + "` names " + text + ": " +
                                 std::make_error_code(std::errc::filename_too_long).message() + " (a name holds at most " +
                                 std::to_string(NAME_MAX) + " bytes, and one there holds " + std::to_string(length) + ").");
    }
    return p;
}

namespace {
// One method may have several entries, as run.orders does to give its template the looser check. A
// new path param needs its key here to be checked before the method runs.
struct PathKeys {
    std::string_view method;
    std::initializer_list<std::string_view> keys;  // "a.b": member b of the object under a
    bool nulOnly = false;  // a value that is a path or a word: only a NUL is refused here
};

// Each method's params that name a file or folder. A key whose value is a list checks every element.
const PathKeys kPathKeys[] = {
    {"run", {"out_dir", "strategy.signals"}},
    {"search", {"out_dir", "signals", "tries.log"}},
    {"walkforward", {"out_dir", "signals", "tries.log"}},
    {"signals", {"out_dir"}},
    {"data.import", {"src", "store"}},
    {"data.synth", {"store"}},
    {"data.convert", {"src", "out"}},
    {"data.update", {"src", "store", "out"}},
    {"data.open", {"store"}},
    {"run.report", {"dir", "out", "tries.log"}},
    {"run.export", {"dir", "out"}},
    {"run.orders", {"dir", "out", "signals"}},
    {"run.orders", {"template"}, true},
    {"run.trace", {"dir", "out"}},
    {"run.analyze", {"dir", "store", "tries.log"}},
    {"run.holdings", {"dir", "signals"}},
    {"run.choices", {"dir", "signals"}},
    {"run.capacity", {"dir"}},
    {"run.random", {"dir"}},
    {"run.stress", {"dir"}},
    {"run.compare", {"a", "b"}},
    {"scan.run", {"out"}},
    {"repro", {"folder", "out"}},
    {"repro.all", {"project", "out"}},
    {"support.bundle", {"dir", "out"}},
    {"live.new", {"dir", "run"}},
    {"live.show", {"dir"}},
    {"live.import", {"dir", "files"}},
    {"live.update", {"dir"}},
    {"live.remove", {"dir"}},
    {"live.restore", {"dir"}},
    {"tries.add", {"log", "folders"}},
    {"signals.lookahead", {"cwd"}},
    {"tries.show", {"log"}},
    {"tries.copy", {"log"}},
    {"tries.rename", {"log"}},
    {"tries.retire", {"log"}},
};

void checkPathText(const std::string& text, const std::string& key, bool nulOnly) {
    if (nulOnly) refuseNul(text, key);
    else checkedRequestPath(text, key);
}

// Lists are checked one level deep, and the element's index is added to the key so the message
// points at it. Values that are neither text nor a list pass unchecked.
void checkPathValue(const core::Json& value, const std::string& key, bool nulOnly) {
    if (value.is_string()) {
        checkPathText(value.get<std::string>(), key, nulOnly);
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            if (value[i].is_string()) checkPathText(value[i].get<std::string>(), key + "." + std::to_string(i), nulOnly);
    }
}
}  // namespace

void checkRequestPaths(std::string_view method, const core::Json& params) {
    if (!params.is_object()) return;
    // Goes through the whole table without stopping at the first match, since a method's keys may
    // be spread over several entries.
    for (const auto& entry : kPathKeys) {
        if (entry.method != method) continue;
        for (std::string_view key : entry.keys) {
            const core::Json* at = &params;
            // Follows a dotted key one member at a time. For "tries.log" the first turn finds the
            // dot at 5 and steps into "tries"; the second starts at 6, finds no dot and ends on
            // "log".
            for (size_t start = 0;;) {
                const size_t dot = key.find('.', start);
                auto it = at->is_object() ? at->find(std::string(key.substr(start, dot - start))) : at->end();
                // A missing member, or a parent that isn't an object, means there is no path to
                // check; it is not an error here.
                if (!at->is_object() || it == at->end()) {
                    at = nullptr;
                    break;
                }
                at = &*it;
                if (dot == std::string_view::npos) break;
                start = dot + 1;
            }
            if (at) checkPathValue(*at, std::string(key), entry.nulOnly);
        }
    }
}

bool pathWithin(const fs::path& inner, const fs::path& outer) {
    std::vector<fs::path> i, o;
    // A trailing slash yields an empty last part, which is dropped so that /a/b/ and /a/b compare
    // equal.
    for (const auto& part : inner.lexically_normal())
        if (!part.empty()) i.push_back(part);
    for (const auto& part : outer.lexically_normal())
        if (!part.empty()) o.push_back(part);
    // std::equal reads as many parts of `i` as `o` has, so `i` must not be shorter. Comparing
    // whole parts keeps /a/bc from counting as inside /a/b.
    if (o.size() > i.size()) return false;
    return std::equal(o.begin(), o.end(), i.begin());
}

}  // namespace qm::engine
