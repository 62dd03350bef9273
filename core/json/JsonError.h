#pragma once
// Reading errors of JSON documents. Every error carries the coding path (the keys from the
// document's root down to the offending place; array elements count by their index) and a
// description, and what() is the one line a user sees: the path joined by ".", ": ", the message.
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::core {

class JsonError : public std::runtime_error {
public:
    enum class Kind {
        keyNotFound,    // a required key is missing; description is the key itself
        valueNotFound,  // a required value is null
        typeMismatch,   // a value of the wrong JSON type
        dataCorrupted,  // a value of the right type that the record refuses
        syntax,         // the bytes are not JSON
    };

    JsonError(Kind kind, std::vector<std::string> path, std::string description);

    Kind kind() const { return kind_; }
    const std::vector<std::string>& path() const { return path_; }
    const std::string& description() const { return description_; }
    // For keyNotFound: "missing key `k`"; otherwise the description.
    std::string message() const;

private:
    Kind kind_;
    std::vector<std::string> path_;
    std::string description_;
};

// A value that JSON cannot hold (NaN, an infinity) was to be written.
class JsonEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line for any error: a JsonError as "path.joined: message" (the message alone when the path
// is empty), any other exception as its what().
std::string describe(const std::exception& error);

}  // namespace qm::core
