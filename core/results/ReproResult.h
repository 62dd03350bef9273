#pragma once
// The answer of a reproduce check: a saved folder made again from its own recipe and compared
// with what the folder holds, file by file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Day.h"
#include "core/values/JSONValue.h"

namespace qm::core {

enum class ReproVerdict { identical, provenance, different, data, lockbox };

template <>
struct EnumText<ReproVerdict> {
    static constexpr std::array<std::pair<ReproVerdict, std::string_view>, 5> values{{
        {ReproVerdict::identical, "identical"},
        {ReproVerdict::provenance, "provenance"},
        {ReproVerdict::different, "different"},
        {ReproVerdict::data, "data"},
        {ReproVerdict::lockbox, "lockbox"},
    }};
};

enum class ReproFileStatus { same, different, missing, newFile };

template <>
struct EnumText<ReproFileStatus> {
    static constexpr std::array<std::pair<ReproFileStatus, std::string_view>, 4> values{{
        {ReproFileStatus::same, "same"},
        {ReproFileStatus::different, "different"},
        {ReproFileStatus::missing, "missing"},
        {ReproFileStatus::newFile, "new"},
    }};
};

// A value on the saved folder's side and on the rerun's side; both keys required.
template <class T>
struct ReproPair {
    T folder{};
    T rerun{};

    static ReproPair fromJson(const JsonIn& in) {
        auto o = in.object();
        return {o.required<T>("folder"), o.required<T>("rerun")};
    }
    // "folder", "rerun"
    Json toJson() const {
        Json j = Json::object();
        j["folder"] = core::toJson(folder);
        j["rerun"] = core::toJson(rerun);
        return j;
    }
    friend bool operator==(const ReproPair&, const ReproPair&) = default;
};

struct ReproFile {
    using Status = ReproFileStatus;

    // The first differing line of a CSV file.
    struct CSV {
        ReproPair<int64_t> rows;
        int64_t line = 0;
        std::optional<std::string> folder;
        std::optional<std::string> rerun;

        static CSV fromJson(const JsonIn& in);
        // "rows", "line", "folder"?, "rerun"?
        Json toJson() const;
        friend bool operator==(const CSV&, const CSV&) = default;
    };

    // The differing values of a JSON file.
    struct JSON {
        struct Value {
            std::string key;
            std::optional<JSONValue> folder;  // a null reads as absent
            std::optional<JSONValue> rerun;

            static Value fromJson(const JsonIn& in);
            // "key", "folder"?, "rerun"?
            Json toJson() const;
            friend bool operator==(const Value&, const Value&) = default;
        };

        std::vector<Value> values;
        int64_t more = 0;

        static JSON fromJson(const JsonIn& in);
        // "values", "more"
        Json toJson() const;
        friend bool operator==(const JSON&, const JSON&) = default;
    };

    struct Bytes {
        ReproPair<int64_t> size;
        ReproPair<std::string> sha256;

        static Bytes fromJson(const JsonIn& in);
        // "size", "sha256"
        Json toJson() const;
        friend bool operator==(const Bytes&, const Bytes&) = default;
    };

    std::string file;  // relative to the saved folder, "/" between components
    Status status = Status::same;
    std::optional<CSV> csv;
    std::optional<JSON> json;
    std::optional<Bytes> bytes;

    static ReproFile fromJson(const JsonIn& in);
    // "file", "status", "csv"?, "json"?, "bytes"?
    Json toJson() const;
    friend bool operator==(const ReproFile&, const ReproFile&) = default;
};

struct ReproResult {
    struct Through {
        Day through;

        static Through fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Through&, const Through&) = default;
    };

    struct Engine {
        std::optional<std::string> folder;  // the engine that made the saved folder
        std::string now;                    // the engine that made the rerun

        static Engine fromJson(const JsonIn& in);
        // "folder"?, "now"
        Json toJson() const;
        friend bool operator==(const Engine&, const Engine&) = default;
    };

    ReproVerdict verdict = ReproVerdict::identical;
    bool reproduced = false;
    std::optional<Through> data;
    std::string kind;
    Engine engine;
    std::vector<ReproFile> files;

    // The files that did not come out the same, in order.
    std::vector<ReproFile> differing() const;

    static ReproResult fromJson(const JsonIn& in);
    // "verdict", "reproduced", "data"?, "kind", "engine", "files"
    Json toJson() const;
    friend bool operator==(const ReproResult&, const ReproResult&) = default;
};

}  // namespace qm::core
