#pragma once
// Chosen lines of a text file, read without reading the whole file: reading stops after the
// highest line asked for, and only the wanted lines are kept (memory stays within one chunk plus
// the wanted line being read). Synchronous and stateless: safe on any thread.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace qm::kit::FileLines {

inline constexpr std::size_t chunkSize = 65536;

// Lines number from 1 and are separated by line feeds; one carriage return at a line's end is
// dropped and bytes that are not UTF-8 become U+FFFD. The result holds each asked-for line the
// file has; nothing when no line number above 0 is asked for or the file can't be opened. A read
// error ends the reading as if the file ended there.
std::optional<std::map<int, std::string>> read(const std::filesystem::path& file, const std::set<int>& lines);

}  // namespace qm::kit::FileLines
