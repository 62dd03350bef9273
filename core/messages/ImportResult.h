#pragma once
// The reply to "data.import" and "data.synth": the report, the store written and its fingerprint.
#include <string>

#include "core/json/Json.h"
#include "core/messages/ImportReport.h"

namespace qm::core {

struct ImportResult {
    ImportReport report;
    std::string store;
    std::string fingerprint;

    static ImportResult fromJson(const JsonIn& in) {
        auto o = in.object();
        ImportResult r;
        r.report = o.required<ImportReport>("report");
        r.store = o.required<std::string>("store");
        r.fingerprint = o.required<std::string>("fingerprint");
        return r;
    }
    // "report", "store", "fingerprint"
    Json toJson() const {
        Json j = Json::object();
        j["report"] = report.toJson();
        j["store"] = store;
        j["fingerprint"] = fingerprint;
        return j;
    }

    friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

}  // namespace qm::core
