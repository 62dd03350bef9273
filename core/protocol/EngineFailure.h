#pragma once
// The failure record of an engine reply: {"code", "message", "details"?}. The message is the
// sentence the user is shown; details carry structured data for some codes.
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/protocol/EngineErrorCode.h"
#include "core/values/JSONValue.h"

namespace qm::core {

struct EngineFailure {
    EngineErrorCode code;
    std::string message;
    std::optional<JSONValue> details;  // null reads as absent

    // Typed views of the details; absent when there are none or they do not decode.
    // The diagnostics of any failure: details.diagnostics read as a list of D.
    template <class D>
    std::optional<std::vector<D>> diagnostics() const {
        if (!details || !details->json().is_object()) return std::nullopt;
        auto member = (*details)["diagnostics"];
        if (!member) return std::nullopt;
        try {
            return member->decode<std::vector<D>>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // The import report of an "IMPORT_ERROR": the whole details read as R.
    template <class R>
    std::optional<R> importReport() const {
        return reportOfImportError<R>();
    }
    // The conversion report of an "IMPORT_ERROR": the whole details read as R.
    template <class R>
    std::optional<R> convertReport() const {
        return reportOfImportError<R>();
    }

    static EngineFailure fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const EngineFailure&, const EngineFailure&) = default;

private:
    template <class R>
    std::optional<R> reportOfImportError() const {
        if (code != EngineErrorCode::importError || !details) return std::nullopt;
        try {
            return details->decode<R>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

}  // namespace qm::core
