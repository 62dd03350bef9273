#pragma once
// The search terms the project file keeps, shared with the engine's search requests.
#include "core/messages/SearchFitness.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchRange.h"
#include "core/messages/WalkForwardScheme.h"

namespace qm::kit {

using core::SearchFitness;
using core::SearchMethod;
using core::SearchRange;
using core::WalkForwardScheme;

}  // namespace qm::kit
