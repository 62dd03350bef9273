#pragma once
// The params of "tries.show": the tries of a script on a data entry. They are exactly a reference
// to those tries, keys and order included.
#include "core/results/TriesRef.h"

namespace qm::core {

using TriesShowParams = TriesRef;

}  // namespace qm::core
