#pragma once
// How the application classifies one line read from the engine: the hello, a progress event of a
// request, the final response to a request, or a line that cannot be routed (dropped).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/csv/RunFileError.h"  // utf8Lossy
#include "core/json/Json.h"
#include "core/protocol/EngineFailure.h"
#include "core/protocol/Hello.h"
#include "core/protocol/RunProgress.h"

namespace qm::core {

struct Incoming {
    enum class Kind { hello, progress, response, unroutable };

    Kind kind = Kind::unroutable;
    std::string id;                        // progress and response
    std::optional<Hello> hello;            // hello
    std::optional<RunProgress> progress;   // progress
    bool ok = false;                       // response: success or failure
    std::shared_ptr<const Json> document;  // success: the whole line, parsed; its "result" is read later
    std::optional<EngineFailure> failure;  // response with "ok" false
    std::string text;                      // unroutable: the line as UTF-8, invalid sequences replaced

    bool isSuccess() const { return kind == Kind::response && ok; }

    // Classifies one line (without its line feed). Never fails:
    //  - not JSON, not an object, or "id" not text, "ok" not a boolean, "event" not text, or an
    //    "error" that is not an object with text "code" and "message": unroutable (null = absent);
    //  - with an id and no "ok": a progress line when "event" is "progress" and "data" reads as a
    //    RunProgress, otherwise unroutable;
    //  - with an id and "ok" true: a success (nothing else is looked at);
    //  - with an id and "ok" false: a failure; without an error object, code "INTERNAL" and the
    //    message "the engine reported an error without details";
    //  - without an id: a hello when there is no "ok", "event" is "hello" and "data" reads as a
    //    Hello; anything else is unroutable.
    static Incoming classify(std::string_view line);
};

// Reads the "result" member of a successful response as T. Throws JsonError when "result" is
// missing or does not fit T; other keys of the line are ignored.
template <class T>
T readResult(const Json& document) {
    JsonIn in(document);
    return in.object().at("result").template as<T>();
}

}  // namespace qm::core
