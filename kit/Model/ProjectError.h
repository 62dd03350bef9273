#pragma once
// The error of project file and folder operations: one sentence the user sees.
#include <stdexcept>
#include <string>

namespace qm::kit {

class ProjectError : public std::runtime_error {
public:
    explicit ProjectError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

}  // namespace qm::kit
