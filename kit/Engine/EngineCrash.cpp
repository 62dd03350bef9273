/*
 * Turns the recorded end into one sentence; without a status, the signal flag is not consulted.
 */
#include "kit/Engine/EngineCrash.h"

namespace qm::kit {

std::string EngineCrash::summary() const {
    if (!status) return "The engine stopped unexpectedly.";
    if (signal) return "The engine was stopped by signal " + std::to_string(*status) + ".";
    return "The engine exited with status " + std::to_string(*status) + ".";
}

}  // namespace qm::kit
