#pragma once
// Helpers of the message tests: read literal JSON, write records back, catch reading errors.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/values/Day.h"

namespace qm::core::testing {

// A day from text the test knows to be valid.
inline Day day(const char* iso) { return *Day::fromIso(iso); }

template <class T>
T read(std::string_view text) {
    return readJson<T>(text);
}

template <class T>
std::string write(const T& value) {
    return dumpCompact(toJson(value));
}

// The one-line error of reading `text` as T; empty when it reads.
template <class T>
std::string readError(std::string_view text) {
    try {
        (void)readJson<T>(text);
    } catch (const JsonError& e) {
        return e.what();
    }
    return {};
}

// Reads, writes and reads again: the second reading equals the first.
template <class T>
void expectRoundTrip(std::string_view text) {
    T first = read<T>(text);
    T second = read<T>(write(first));
    EXPECT_TRUE(first == second) << text;
}

}  // namespace qm::core::testing
