#pragma once
// The application's own build settings: the web site and the support address, set when the
// application is configured (QM_SITE, QM_SUPPORT_EMAIL) and empty by default.
#include <optional>
#include <string>
#include <string_view>

namespace qm::kit {

struct BuildInfo {
    static constexpr const char* siteKey = "QuillmarSite";
    static constexpr const char* supportEmailKey = "QuillmarSupportEmail";

    // The value stored under the key; nothing when the key is unknown or its value is empty.
    static std::optional<std::string> value(std::string_view key);
    // The same over a value as stored, for callers with values of their own.
    static std::optional<std::string> nonEmpty(std::string_view stored);
};

}  // namespace qm::kit
