#pragma once
// The steps of a user's first session that the application checks off as they are done.
namespace qm::kit {

enum class FirstSessionStep { sample, run, trade, reproduce, search, lockbox, data };

}  // namespace qm::kit
