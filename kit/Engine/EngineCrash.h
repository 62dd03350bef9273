#pragma once
// What the client learnt when its engine process ended unexpectedly.
#include <cstdint>
#include <optional>
#include <string>

namespace qm::kit {

struct EngineCrash {
    std::optional<int32_t> status;  // exit status, or the signal's number when `signal`; absent when unknown
    bool signal = false;
    std::string logTail;  // the end of what the engine wrote to its log in that launch

    // "The engine stopped unexpectedly." / "The engine was stopped by signal N." /
    // "The engine exited with status N."
    std::string summary() const;

    friend bool operator==(const EngineCrash&, const EngineCrash&) = default;
};

}  // namespace qm::kit
