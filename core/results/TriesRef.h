#pragma once
// The reference to one script's tries in a project's tries log, carried by analysis and report
// requests under "tries".
#include <filesystem>
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct TriesRef {
    std::string log;     // the tries log's file path
    std::string script;  // the script's path within the project
    std::string data;    // the data entry's name
    std::optional<std::string> head;

    // The log given by its location, kept as its plain path; the rest as given.
    static TriesRef at(const std::filesystem::path& logFile, std::string script, std::string data,
                       std::optional<std::string> head = std::nullopt) {
        return TriesRef{logFile.string(), std::move(script), std::move(data), std::move(head)};
    }

    static TriesRef fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesRef r;
        r.log = o.required<std::string>("log");
        r.script = o.required<std::string>("script");
        r.data = o.required<std::string>("data");
        r.head = o.optional<std::string>("head");
        return r;
    }
    // "log", "script", "data", then "head" when there is one.
    Json toJson() const {
        Json j = Json::object();
        j["log"] = log;
        j["script"] = script;
        j["data"] = data;
        putOptional(j, "head", head);
        return j;
    }

    friend bool operator==(const TriesRef&, const TriesRef&) = default;
};

}  // namespace qm::core
