#pragma once
// Reading the files of a study folder (a search or a walk-forward), shared by the study readers.
//
// Every failure is a RunFileError naming the file: line 0 for a JSON file or a file that can't be
// read, line 1 for a wrong table header, the file's own line for a bad table row. Study tables are
// plain: lines end with a line feed, one final empty line is ignored, cells are split at every
// comma with no quoting, and the header must equal the expected list exactly.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv/RunFileError.h"
#include "core/json/Json.h"
#include "core/json/JsonError.h"
#include "core/values/Day.h"

namespace qm::core {

struct StudyFiles {
    // The whole file `name` inside `folder`; a file that can't be read fails with the system's
    // description of why, one that is not UTF-8 text with "the file is not UTF-8 text".
    static std::string text(const std::filesystem::path& folder, std::string_view name);

    // The whole file decoded as T; every failure names `name`, line 0.
    template <class T>
    static T json(const std::filesystem::path& folder, std::string_view name) {
        const std::string bytes = text(folder, name);
        try {
            return readJson<T>(bytes);
        } catch (const RunFileError&) {
            throw;
        } catch (const std::exception& e) {
            throw RunFileError(std::string(name), 0, describe(e));
        }
    }

    // An entry of that name directly in the folder (a dangling link counts).
    static bool exists(const std::filesystem::path& folder, std::string_view name);

    // The lines of a table's text: split at every line feed, one final empty line dropped.
    static std::vector<std::string_view> lines(std::string_view text);
    // The cells of a line: split at every comma, empty cells kept.
    static std::vector<std::string_view> cells(std::string_view line);
    static std::string joined(const std::vector<std::string>& cells);
    static bool equal(const std::vector<std::string_view>& cells, const std::vector<std::string>& header);

    // An optional "+" or "-" and ASCII digits, within the signed 64-bit range.
    static std::optional<int64_t> integer(std::string_view cell);
    // A decimal number (sign, fraction and exponent allowed) that is finite.
    static std::optional<double> number(std::string_view cell);

    // Row failures, with the table's messages.
    [[noreturn]] static void notNumber(const std::string& file, int64_t line, std::string_view cell);
    [[noreturn]] static void notInteger(const std::string& file, int64_t line, std::string_view cell);
    [[noreturn]] static void notDate(const std::string& file, int64_t line, std::string_view cell);
    [[noreturn]] static void badHeader(const std::string& file, const std::vector<std::string>& header);
    [[noreturn]] static void badWidth(const std::string& file, int64_t line, size_t width);

    // A JSON day "YYYY-MM-DD".
    static Day day(const JsonIn& in);
};

}  // namespace qm::core
