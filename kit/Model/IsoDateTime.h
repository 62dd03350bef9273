#pragma once
// Date-times in ISO 8601 as the application's own files hold them: "2025-03-14T09:26:53Z".
#include <optional>
#include <string>
#include <string_view>

#include "kit/Model/RunFolderName.h"

namespace qm::kit {

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or an offset "+HH:MM" / "-HH:MM"; a fraction of a
// second (".123") is accepted and dropped. Nothing for any other text.
std::optional<TimePoint> parseIsoDateTime(std::string_view text);
// UTC, whole seconds, suffix Z.
std::string isoDateTime(TimePoint t);

}  // namespace qm::kit
