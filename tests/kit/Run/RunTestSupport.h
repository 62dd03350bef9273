#pragma once
// Helpers the run panel tests share.
#include "core/settings/Account.h"
#include "core/settings/RunSettings.h"
#include "core/values/Decimal.h"

namespace runtest {

inline qm::core::Decimal dec(const char* text) { return *qm::core::Decimal::parse(text); }

// Run settings on a Reg T margin account.
inline qm::core::RunSettings regT() {
    qm::core::RunSettings s;
    s.account = qm::core::Account::regT();
    return s;
}

}  // namespace runtest
