#pragma once
// The state of a project's tries log, and its tries split by kind.
#include <array>
#include <cstdint>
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
