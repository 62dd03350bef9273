#pragma once
// The codes of a run's CSV files, written in their cells (and in JSON) as their upper-case texts.
#include "core/run/Direction.h"
#include "core/run/EventKind.h"
#include "core/run/FillReason.h"
#include "core/run/OrderKind.h"
#include "core/run/OrderStatus.h"
#include "core/run/Side.h"
#include "core/run/TradeFlags.h"
