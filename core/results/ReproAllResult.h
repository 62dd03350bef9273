#pragma once
// The answer of the check that every run folder of a project reproduces: one line per folder,
// the counts by verdict and a sentence that sums the check up.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/results/ReproResult.h"

namespace qm::core {

enum class ReproAllVerdict { identical, provenance, different, unchecked };

template <>
struct EnumText<ReproAllVerdict> {
    static constexpr std::array<std::pair<ReproAllVerdict, std::string_view>, 4> values{{
        {ReproAllVerdict::identical, "identical"},
        {ReproAllVerdict::provenance, "provenance"},
        {ReproAllVerdict::different, "different"},
        {ReproAllVerdict::unchecked, "unchecked"},
    }};
};

struct ReproAllFolder {
    using Verdict = ReproAllVerdict;

    std::string folder;  // relative to the project folder, e.g. "runs/momentum 2026-01-05 0930"
    std::optional<std::string> kind;
    std::optional<std::string> engine;  // the engine that made the folder
    Verdict verdict = Verdict::identical;
    std::optional<std::string> reason;  // why it wasn't rerun (unchecked)
    std::optional<int64_t> differing;   // files that didn't come out the same
    std::optional<ReproFile> first;     // the first of them

    // The folder's own name: the last non-empty piece of `folder` split at "/", or "".
    std::string name() const;

    static ReproAllFolder fromJson(const JsonIn& in);
    // "folder", "kind"?, "engine"?, "verdict", "reason"?, "differing"?, "first"?
    Json toJson() const;
    friend bool operator==(const ReproAllFolder&, const ReproAllFolder&) = default;
};

struct ReproAllResult {
    struct Counts {
        int64_t identical = 0;
        int64_t provenance = 0;
        int64_t different = 0;
        int64_t unchecked = 0;

        static Counts fromJson(const JsonIn& in);
        // "identical", "provenance", "different", "unchecked"
        Json toJson() const;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    std::string engine;
    std::vector<ReproAllFolder> folders;
    Counts counts;
    std::string total;

    static ReproAllResult fromJson(const JsonIn& in);
    // "engine", "folders", "counts", "total"
    Json toJson() const;
    friend bool operator==(const ReproAllResult&, const ReproAllResult&) = default;
};

}  // namespace qm::core
