/*
 * Composes the one line of text a reading error shows when the error is constructed, so what() and
 * describe() only hand back the stored string.
 */
#include "core/json/JsonError.h"

namespace qm::core {

namespace {
std::string joinPath(const std::vector<std::string>& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) out += '.';
        out += path[i];
    }
    return out;
}

// Path {"chains", "0"} with kind keyNotFound and description "root" gives "chains.0: missing key
// `root`".
std::string line(const std::vector<std::string>& path, const std::string& message) {
    return path.empty() ? message : joinPath(path) + ": " + message;
}

std::string messageOf(JsonError::Kind kind, const std::string& description) {
    return kind == JsonError::Kind::keyNotFound ? "missing key `" + description + "`" : description;
}
}  // namespace

// The base is initialised before the members, so the line is composed before path and description
// are moved from.
JsonError::JsonError(Kind kind, std::vector<std::string> path, std::string description)
    : std::runtime_error(line(path, messageOf(kind, description))),
      kind_(kind),
      path_(std::move(path)),
      description_(std::move(description)) {}

std::string JsonError::message() const { return messageOf(kind_, description_); }

std::string describe(const std::exception& error) { return error.what(); }

}  // namespace qm::core
