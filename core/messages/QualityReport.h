#pragma once
// The engine's reply to "data.quality": what looks wrong in the open store.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/SecurityID.h"

namespace qm::core {

struct QualityFinding {
    std::string code;
    std::optional<SecurityID> security;  // "id"
    std::optional<Day> date;
    std::string message;
    // The security's ticker on the finding's day (else its latest) and its name, as the data
    // holds them: how the data library names it. "ticker", "name"; absent when the finding names
    // no security or the data gives it none.
    std::optional<std::string> ticker;
    std::optional<std::string> name;

    static QualityFinding fromJson(const JsonIn& in);
    // "code", "date", "message", "id", "ticker", "name"; absent ones left out
    Json toJson() const;

    friend bool operator==(const QualityFinding&, const QualityFinding&) = default;
};

struct QualityReport {
    int64_t total = 0;
    std::map<std::string, int64_t> byCode;  // "by_code": findings per code over the whole store
    bool truncated = false;
    std::vector<QualityFinding> findings;

    static QualityReport fromJson(const JsonIn& in);
    // "total", "truncated", "findings", "by_code"
    Json toJson() const;

    friend bool operator==(const QualityReport&, const QualityReport&) = default;
};

}  // namespace qm::core
