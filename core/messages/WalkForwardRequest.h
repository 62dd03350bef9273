#pragma once
// A walk-forward the application asks for: a search run in every window, the scheme of the windows
// and their lengths in trading days.
#include <cstdint>

#include "core/messages/SearchRequest.h"
#include "core/messages/WalkForwardScheme.h"

namespace qm::core {

struct WalkForwardRequest {
    SearchRequest search;
    WalkForwardScheme scheme = WalkForwardScheme::rolling;
    int64_t inSampleDays = 0;
    int64_t outOfSampleDays = 0;

    friend bool operator==(const WalkForwardRequest&, const WalkForwardRequest&) = default;
};

}  // namespace qm::core
