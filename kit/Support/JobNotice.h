#pragma once
// What a desktop notice about a finished job carries, and what a click on one points back at.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "kit/Run/JobKind.h"

namespace qm::kit {

// The text-to-text dictionary attached to a posted notice.
using NoticeInfo = std::map<std::string, std::string>;

struct JobNotice {
    std::string title;                          // the project folder's name
    std::string body;                           // the announcement sentence
    std::filesystem::path project;              // the project folder
    std::optional<std::filesystem::path> job;   // the run, search or walk-forward folder
    std::optional<JobKind> kind;

    // "project" always, "job" when a job folder is set, "kind" (the case name) when a kind is set.
    NoticeInfo userInfo() const;

    bool operator==(const JobNotice&) const = default;
};

struct NoticeTarget {
    std::filesystem::path project;
    std::optional<std::filesystem::path> job;
    std::optional<std::string> kind;

    // The target a clicked notice's dictionary names; none without a "project" text.
    static std::optional<NoticeTarget> from(const NoticeInfo& info);

    bool operator==(const NoticeTarget&) const = default;
};

}  // namespace qm::kit
