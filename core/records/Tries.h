#pragma once
// The engine's answers about a project's tries log ("tries.jsonl"): its status, the tries by
// kind, the replies of "tries.add", "tries.show", "tries.copy"/"tries.rename"/"tries.retire",
// and the summary of every try behind an analysed run.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/DeflatedSharpe.h"
#include "core/records/LuckVerdict.h"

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
};

// The warning a log's status calls for; nothing for a sound or empty log.
std::optional<std::string> triesStatusProblem(TriesStatus status);

struct TriesByKind {
    int64_t runs = 0;          // "run"
    int64_t previews = 0;      // "preview"
    int64_t searchTrials = 0;  // "search"
    int64_t walkForwards = 0;  // "walkforward"

    static TriesByKind fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const TriesByKind&, const TriesByKind&) = default;
};

struct TriesAdded {
    struct Folder {
        std::string folder;
        std::optional<int64_t> tries;
        std::optional<bool> skipped;

        static Folder fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    std::string head;
    std::vector<Folder> folders;

    static TriesAdded fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const TriesAdded&, const TriesAdded&) = default;
};

struct TriesHead {
    std::string head;

    static TriesHead fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const TriesHead&, const TriesHead&) = default;
};

struct TriesShown {
    TriesStatus status = TriesStatus::ok;
    std::string head;
    int64_t tries = 0;
    TriesByKind byKind;  // "by_kind"

    static TriesShown fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const TriesShown&, const TriesShown&) = default;
};

// Every try of one script on one data set, as the analysis of a run reports it.
struct EveryTry {
    std::string script;
    std::string data;
    TriesStatus status = TriesStatus::ok;
    int64_t tries = 0;
    bool logged = false;
    TriesByKind byKind;        // "by_kind"
    int64_t sharpeTries = 0;   // "sharpe_tries"
    std::optional<DeflatedSharpe> deflatedSharpe;        // "dsr"
    std::optional<std::string> deflatedSharpeSkipped;    // "dsr_skipped"

    // Not enough without a Deflated Sharpe; else by its ratio.
    LuckVerdict verdict() const {
        return deflatedSharpe ? luckVerdictOfDeflatedSharpe(deflatedSharpe->dsr) : LuckVerdict::notEnough;
    }

    static EveryTry fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const EveryTry&, const EveryTry&) = default;
};

}  // namespace qm::core
