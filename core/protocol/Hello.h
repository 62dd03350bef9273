#pragma once
// The engine's greeting: which engine it is, the protocol and language versions it speaks and the
// format number of its data stores. The engine writes it as its first line and as the result of
// the "hello" request. An engine may also list the methods it answers beside a running job
// ("concurrent"); an engine that lists none is taken to answer only its direct methods so.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/protocol/VersionRange.h"

namespace qm::core {

struct Hello {
    std::string engine;
    VersionRange protocolVersions;  // "protocol"
    VersionRange languageVersions;  // "language"
    int64_t storeFormat = 0;        // "store_format"
    std::vector<std::string> concurrent{};  // "concurrent", left out when empty

    bool servesConcurrently(std::string_view method) const;

    // The application speaks protocol 1 and language 1: both ranges must contain 1.
    static constexpr int64_t requiredVersion = 1;
    bool isCompatible() const {
        return protocolVersions.contains(requiredVersion) && languageVersions.contains(requiredVersion);
    }

    static Hello fromJson(const JsonIn& in);
    Json toJson() const;

    friend bool operator==(const Hello&, const Hello&) = default;
};

}  // namespace qm::core
