/*
 * Three reply records, each with a fromJson and toJson pair that must keep the same keys, or a
 * written reply no longer reads back. A head string runs through them all and is the whole of one.
 * The others add to it a list of folders, or a status with a count and its split by kind.
 */
#pragma once
// The replies of the tries requests: "tries.add" (TriesAdded), "tries.show" (TriesShown) and
// "tries.copy", "tries.rename", "tries.retire" (TriesHead).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/results/TriesStatus.h"

namespace qm::core {

struct TriesAdded {
    struct Folder {
        std::string folder;
        std::optional<int64_t> tries;  // the tries counted for the folder
        std::optional<bool> skipped;   // the folder was left out

        static Folder fromJson(const JsonIn& in) {
            auto o = in.object();
            Folder f;
            f.folder = o.required<std::string>("folder");
            // The two optional keys are read independently of each other. A count of 0 stays a
            // present 0 and compares unequal to an absent count, so {"folder": "a", "tries": 0}
            // and {"folder": "a"} are different records.
            f.tries = o.optional<int64_t>("tries");
            f.skipped = o.optional<bool>("skipped");
            return f;
        }
        // "folder", then "tries" and "skipped" when present
        Json toJson() const {
            Json j = Json::object();
            j["folder"] = folder;
            putOptional(j, "tries", tries);
            putOptional(j, "skipped", skipped);
            return j;
        }
        friend bool operator==(const Folder&, const Folder&) = default;
    };

    std::string head;
    std::vector<Folder> folders;

    static TriesAdded fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesAdded a;
        a.head = o.required<std::string>("head");
        a.folders = o.required<std::vector<Folder>>("folders");
        return a;
    }
    // "head", "folders"
    Json toJson() const {
        Json j = Json::object();
        j["head"] = head;
        j["folders"] = core::toJson(folders);
        return j;
    }
    friend bool operator==(const TriesAdded&, const TriesAdded&) = default;
};

struct TriesHead {
    std::string head;

    static TriesHead fromJson(const JsonIn& in) { return TriesHead{in.object().required<std::string>("head")}; }
    // The inner braces form a key and its value, so this builds the object {"head": ...} that
    // fromJson expects.
    Json toJson() const { return Json{{"head", head}}; }
    friend bool operator==(const TriesHead&, const TriesHead&) = default;
};

struct TriesShown {
    TriesStatus status = TriesStatus::empty;
    std::string head;
    int64_t tries = 0;
    TriesByKind byKind;  // "by_kind"

    static TriesShown fromJson(const JsonIn& in) {
        auto o = in.object();
        TriesShown s;
        s.status = o.required<TriesStatus>("status");
        s.head = o.required<std::string>("head");
        // The count and the split are separate keys, each taken as given: nothing here compares
        // the count with byKind.total().
        s.tries = o.required<int64_t>("tries");
        s.byKind = o.required<TriesByKind>("by_kind");
        return s;
    }
    // "status", "head", "tries", "by_kind"
    Json toJson() const {
        Json j = Json::object();
        j["status"] = core::toJson(status);
        j["head"] = head;
        j["tries"] = tries;
        j["by_kind"] = byKind.toJson();
        return j;
    }
    friend bool operator==(const TriesShown&, const TriesShown&) = default;
};

}  // namespace qm::core
