#pragma once
// The outcome of the last evening routine run, "evening/last.json" in the project folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "kit/Model/RunFolderName.h"

namespace qm::kit {

struct EveningResult {
    static constexpr const char* fileName = "last.json";
    static constexpr const char* folderName = "evening";

    enum class Outcome { done, skipped, stopped };

    struct Step {
        std::string name;
        Outcome outcome = Outcome::done;
        std::string detail;
        std::optional<int64_t> rows;
        std::optional<std::string> file;

        Step() = default;
        Step(std::string name, Outcome outcome, std::string detail, std::optional<int64_t> rows = std::nullopt,
             std::optional<std::string> file = std::nullopt)
            : name(std::move(name)), outcome(outcome), detail(std::move(detail)), rows(rows), file(std::move(file)) {}
        const std::string& id() const { return name; }
        friend bool operator==(const Step&, const Step&) = default;
    };

    TimePoint started;
    std::optional<TimePoint> finished;
    std::vector<Step> steps;
    bool seen = false;

    EveningResult() = default;
    explicit EveningResult(TimePoint started) : started(started) {}

    // The first step that stopped.
    std::optional<Step> stoppedAt() const;

    static std::filesystem::path url(const std::filesystem::path& project) {
        return project / folderName / fileName;
    }
    // Nothing when the file is missing, unreadable or refused.
    static std::optional<EveningResult> read(const std::filesystem::path& project);
    // Makes "evening" when missing, then writes atomically: pretty-printed, keys sorted, "/"
    // escaped, one final line feed.
    void write(const std::filesystem::path& project) const;

    // Dates must be "YYYY-MM-DDTHH:MM:SSZ" exactly.
    static EveningResult fromJson(const core::JsonIn& in);
    core::Json toJson() const;

    friend bool operator==(const EveningResult&, const EveningResult&) = default;
};

}  // namespace qm::kit
