/*
 * Carries the answer of a project-wide reproduce check to and from JSON, from the whole result
 * down to its folder lines, and finds a folder's short name in its path. The result's reader
 * builds the folder lines and the counts through their own readers, and its writer mirrors that.
 * The counts and the summing sentence are taken from the input, not worked out from the folder
 * lines.
 */
#include "core/results/ReproAllResult.h"

namespace qm::core {

std::string ReproAllFolder::name() const {
    std::string last, piece;
    for (char c : folder) {
        if (c == '/') {
            // An empty piece never replaces the last name, so doubled or trailing slashes do no
            // harm: "runs/a//" gives "a".
            if (!piece.empty()) last = piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    // No slash follows the final piece, so the loop leaves it unsaved. For "runs/a" the loop ends
    // with last as "runs" and piece as "a".
    if (!piece.empty()) last = piece;
    return last;
}

ReproAllFolder ReproAllFolder::fromJson(const JsonIn& in) {
    auto o = in.object();
    ReproAllFolder f;
    f.folder = o.required<std::string>("folder");
    // The optional parts are read whatever the verdict is, so test each one before use.
    f.kind = o.optional<std::string>("kind");
    f.engine = o.optional<std::string>("engine");
    f.verdict = o.required<Verdict>("verdict");
    f.reason = o.optional<std::string>("reason");
    f.differing = o.optional<int64_t>("differing");
    f.first = o.optional<ReproFile>("first");
    return f;
}

Json ReproAllFolder::toJson() const {
    Json j = Json::object();
    j["folder"] = folder;
    putOptional(j, "kind", kind);
    putOptional(j, "engine", engine);
    j["verdict"] = core::toJson(verdict);
    putOptional(j, "reason", reason);
    putOptional(j, "differing", differing);
    putOptional(j, "first", first);
    return j;
}

ReproAllResult::Counts ReproAllResult::Counts::fromJson(const JsonIn& in) {
    auto o = in.object();
    Counts c;
    c.identical = o.required<int64_t>("identical");
    c.provenance = o.required<int64_t>("provenance");
    c.different = o.required<int64_t>("different");
    c.unchecked = o.required<int64_t>("unchecked");
    return c;
}

Json ReproAllResult::Counts::toJson() const {
    Json j = Json::object();
    j["identical"] = identical;
    j["provenance"] = provenance;
    j["different"] = different;
    j["unchecked"] = unchecked;
    return j;
}

ReproAllResult ReproAllResult::fromJson(const JsonIn& in) {
    auto o = in.object();
    ReproAllResult r;
    r.engine = o.required<std::string>("engine");
    r.folders = o.required<std::vector<ReproAllFolder>>("folders");
    r.counts = o.required<Counts>("counts");
    r.total = o.required<std::string>("total");
    return r;
}

Json ReproAllResult::toJson() const {
    Json j = Json::object();
    j["engine"] = engine;
    j["folders"] = core::toJson(folders);
    j["counts"] = counts.toJson();
    j["total"] = total;
    return j;
}

}  // namespace qm::core
