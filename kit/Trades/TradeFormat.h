#pragma once
// Texts of a trade that several trade views share.
#include <QLocale>
#include <string>

#include "core/run/TradeRow.h"

namespace qm::kit::TradeFormat {

// The period a trade was held, in the locale's abbreviated dates: "Since <entry>" while open, the
// entry date alone when it left no later than it entered, else the interval entry – exit.
std::string held(const core::TradeRow& trade, const QLocale& locale = QLocale());

}  // namespace qm::kit::TradeFormat
