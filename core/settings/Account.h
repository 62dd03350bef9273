#pragma once
// The account of a run: a cash account, or a Reg T margin account with its margins.
// JSON: {"type": "cash"} or {"type": "reg_t", …the margin configuration's keys…}.
#include <string_view>

#include "core/json/Json.h"
#include "core/settings/MarginConfig.h"

namespace qm::core {

class Account {
public:
    enum class Kind { cash, regT };

    // A cash account (the default).
    Account() = default;
    static Account cash() { return Account(); }
    static Account regT(MarginConfig margins = {}) { return Account(Kind::regT, std::move(margins)); }

    Kind kind() const { return kind_; }
    bool isCash() const { return kind_ == Kind::cash; }
    bool isRegT() const { return kind_ == Kind::regT; }
    // The margins of a Reg T account; nullptr for a cash account.
    const MarginConfig* margins() const { return kind_ == Kind::regT ? &margins_ : nullptr; }
    MarginConfig* margins() { return kind_ == Kind::regT ? &margins_ : nullptr; }

    static Account fromJson(const JsonIn& in);
    Json toJson() const;

    // By kind, then by the margins.
    friend bool operator==(const Account&, const Account&) = default;

private:
    Account(Kind kind, MarginConfig margins) : kind_(kind), margins_(std::move(margins)) {}
    Kind kind_ = Kind::cash;
    MarginConfig margins_;  // always empty for a cash account
};

}  // namespace qm::core
