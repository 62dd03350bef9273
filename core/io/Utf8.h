#pragma once
// Text that may not be UTF-8 (a line read from a pipe, a cell of a Latin-1 export, a damaged file),
// made safe to quote in a message or to write as JSON.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::core {

// The bytes from `at` that belong to one UTF-8 sequence: the whole sequence when it is well formed
// (`complete`), else the longest prefix that could begin one, at least one byte.
struct Utf8Step {
    size_t length = 1;
    bool complete = false;
};
Utf8Step utf8StepAt(std::string_view bytes, size_t at);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The byte offset of the first byte that is not part of a well-formed UTF-8 sequence, or npos.
size_t firstInvalidUtf8(std::string_view bytes);

// `bytes` with every byte that is not part of a well-formed sequence written as `\xHH` (upper-case
// hex), so "caf\xE9" stays readable and can be sent. Valid text comes back unchanged.
std::string utf8Escaped(std::string_view bytes);

}  // namespace qm::core
