#pragma once
// The params of "data.find" live with the look-up's reply records.
#include "core/assist/FindParams.h"
