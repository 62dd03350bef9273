#pragma once
// The tries of a script by kind in one sentence: "3 runs, 1 preview and 12 search trials".
#include <QLocale>
#include <string>

#include "core/results/TriesStatus.h"

namespace qm::kit {

std::string triesByKindWords(const core::TriesByKind& byKind, const QLocale& locale = QLocale());

}  // namespace qm::kit
