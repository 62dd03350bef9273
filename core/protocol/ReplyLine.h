#pragma once
// The lines the engine writes on its standard output, each one JSON object and one line feed:
//   hello     {"event":"hello","data":Hello}                     (first line; no id, no ok)
//   progress  {"id":"7","event":"progress","data":RunProgress}   (no ok)
//   success   {"id":"7","ok":true,"result":…}
//   failure   {"id":"7","ok":false,"error":{"code","message","details"?}}
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/protocol/EngineFailure.h"
#include "core/protocol/Hello.h"
#include "core/protocol/RunProgress.h"

namespace qm::core {

struct ReplyLine {
    static std::string hello(const Hello& hello);
    static std::string progress(const std::string& id, const RunProgress& progress);
    // A result that cannot be written (a value that is not a finite number) throws JsonEncodeError.
    static std::string success(const std::string& id, const Json& result);
    // A failure to a request whose id could not be read is written without "id".
    static std::string failure(const std::optional<std::string>& id, const EngineFailure& failure);
};

}  // namespace qm::core
