#include "core/protocol/ReplyLine.h"

#include <cmath>

#include "core/io/Utf8.h"

namespace qm::core {

namespace {
// A copy of `j` that can always be written: text that is not UTF-8 (keys included) gets its stray
// bytes quoted as `\xHH`, and a number that is not finite becomes null.
Json sendable(const Json& j) {
    if (j.is_string()) return utf8Escaped(j.get_ref<const std::string&>());
    if (j.is_number_float() && !std::isfinite(j.get<double>())) return nullptr;
    if (j.is_array()) {
        Json out = Json::array();
        for (const auto& e : j) out.push_back(sendable(e));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (auto it = j.begin(); it != j.end(); ++it) out[utf8Escaped(it.key())] = sendable(it.value());
        return out;
    }
    return j;
}

bool holdsNonFinite(const Json& j) {
    if (j.is_number_float()) return !std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& e : j)
            if (holdsNonFinite(e)) return true;
    return false;
}

// Compact JSON and a line feed. Text that is not UTF-8 is sent with its stray bytes quoted. A
// result holding a number that is not finite is refused (JsonEncodeError) when `strictNumbers`,
// so the request fails instead of answering with a made-up value; any other line is always sent.
std::string line(const Json& j, bool strictNumbers = false) {
    std::string out;
    try {
        out = dumpCompact(j);
    } catch (const JsonEncodeError&) {
        if (strictNumbers && holdsNonFinite(j)) throw;
        out = sendable(j).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
    return line(j, /*strictNumbers=*/true);
}

std::string ReplyLine::failure(const std::optional<std::string>& id, const EngineFailure& failure) {
    Json j = Json::object();
    if (id) j["id"] = *id;
    j["ok"] = false;
    j["error"] = failure.toJson();
    return line(j);
}

}  // namespace qm::core
