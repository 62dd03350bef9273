#pragma once
// The state of a project's tries log ("tries.jsonl"), the warning it calls for, and its tries
// split by kind.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

enum class TriesStatus { ok, empty, missing, edited, cut };

template <>
struct EnumText<TriesStatus> {
    static constexpr std::array<std::pair<TriesStatus, std::string_view>, 5> values{{
        {TriesStatus::ok, "ok"},
        {TriesStatus::empty, "empty"},
        {TriesStatus::missing, "missing"},
        {TriesStatus::edited, "edited"},
        {TriesStatus::cut, "cut"},
    }};
};

struct TriesLog {
    static constexpr const char* fileName = "tries.jsonl";
    // The log's file in a project folder. Touches no disk.
    static std::filesystem::path url(const std::filesystem::path& projectFolder) { return projectFolder / fileName; }
};

// The warning a log's status calls for; nothing for a sound or empty log.
inline std::optional<std::string> triesStatusProblem(TriesStatus status) {
    std::string_view rest;
    switch (status) {
    case TriesStatus::ok:
    case TriesStatus::empty:
        return std::nullopt;
    case TriesStatus::missing:
    case TriesStatus::cut:
        rest = ") was cut short or removed, so the count may be low.";
        break;
    case TriesStatus::edited:
        rest = ") was changed outside Quillmar, so the count may be low.";
        break;
    }
    if (rest.empty()) return std::nullopt;
    std::string text = "The tries log (";
    text.append(TriesLog::fileName).append(rest);
    return text;
}

struct TriesByKind {
    int64_t runs = 0;          // "run"
    int64_t previews = 0;      // "preview"
    int64_t searchTrials = 0;  // "search"
    int64_t walkForwards = 0;  // "walkforward"

    int64_t total() const { return runs + previews + searchTrials + walkForwards; }

    static TriesByKind fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesByKind k;
        k.runs = o.required<int64_t>("run");
        k.previews = o.required<int64_t>("preview");
        k.searchTrials = o.required<int64_t>("search");
        k.walkForwards = o.required<int64_t>("walkforward");
        return k;
    }
    // "run", "preview", "search", "walkforward"
    Json toJson() const {
        Json j = Json::object();
        j["run"] = runs;
        j["preview"] = previews;
        j["search"] = searchTrials;
        j["walkforward"] = walkForwards;
        return j;
    }

    friend bool operator==(const TriesByKind&, const TriesByKind&) = default;
};

}  // namespace qm::core
