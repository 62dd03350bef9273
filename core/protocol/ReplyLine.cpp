#include "core/protocol/ReplyLine.h"

namespace qm::core {

namespace {
// Compact JSON and a line feed. Text that is not valid UTF-8 is written with replacement
// characters rather than failing the reply.
std::string line(const Json& j) {
    std::string out;
    try {
        out = dumpCompact(j);
    } catch (const nlohmann::json::type_error&) {
        out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += '\n';
    return out;
}
}  // namespace

std::string ReplyLine::hello(const Hello& hello) {
    Json j = Json::object();
    j["event"] = "hello";
    j["data"] = hello.toJson();
    return line(j);
}

std::string ReplyLine::progress(const std::string& id, const RunProgress& progress) {
    Json j = Json::object();
    j["id"] = id;
    j["event"] = "progress";
    j["data"] = progress.toJson();
    return line(j);
}

std::string ReplyLine::success(const std::string& id, const Json& result) {
    Json j = Json::object();
    j["id"] = id;
    j["ok"] = true;
    j["result"] = result;
    return line(j);
}

std::string ReplyLine::failure(const std::optional<std::string>& id, const EngineFailure& failure) {
    Json j = Json::object();
    if (id) j["id"] = *id;
    j["ok"] = false;
    j["error"] = failure.toJson();
    return line(j);
}

}  // namespace qm::core
