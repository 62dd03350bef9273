/*
 * Looks up the build settings compiled in as macros. value() passes each through nonEmpty(), so a
 * caller gets nothing for an empty setting just as for an unknown key.
 */
#include "kit/App/BuildInfo.h"

#ifndef QM_SITE
#define QM_SITE ""
#endif
#ifndef QM_SUPPORT_EMAIL
#define QM_SUPPORT_EMAIL ""
#endif

namespace qm::kit {

std::optional<std::string> BuildInfo::nonEmpty(std::string_view stored) {
    if (stored.empty()) return std::nullopt;
    return std::string(stored);
}

std::optional<std::string> BuildInfo::value(std::string_view key) {
    if (key == siteKey) return nonEmpty(QM_SITE);
    if (key == supportEmailKey) return nonEmpty(QM_SUPPORT_EMAIL);
    return std::nullopt;
}

}  // namespace qm::kit
