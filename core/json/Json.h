#pragma once
// JSON reading and writing for every record of the system.
//
// Records keep their keys in wire order (ordered_json) and read through JsonIn, which knows its
// coding path so that every error names the key it is about. A record T is readable when it has
//     static T fromJson(const JsonIn& in);
// and writable when it has
//     Json toJson() const;
// Enumerations become readable and writable by specialising EnumText<E> (see below).
//
// Integers are exact: int64 and uint64 values (seeds above 2^63 included) never pass through a
// double. A fractional number where an integer belongs fails the reading; a number that is not
// finite cannot be written.
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json/JsonError.h"

namespace qm::core {

using Json = nlohmann::ordered_json;

template <class T>
struct JsonCodec;  // read(const JsonIn&) -> T, write(const T&) -> Json

// Enumerations: specialise with `static constexpr std::array<std::pair<E, std::string_view>, N>
// values = {...}` listing every case and its JSON text.
template <class E>
struct EnumText;

template <class E>
concept HasEnumText = requires { EnumText<E>::values; };

template <HasEnumText E>
std::string_view enumText(E e) {
    for (const auto& [v, t] : EnumText<E>::values)
        if (v == e) return t;
    return {};
}

template <HasEnumText E>
std::optional<E> enumFromText(std::string_view text) {
    for (const auto& [v, t] : EnumText<E>::values)
        if (t == text) return v;
    return std::nullopt;
}

class JsonObjectIn;

// A JSON value being read, with its coding path.
class JsonIn {
public:
    explicit JsonIn(const Json& value) : value_(&value) {}
    JsonIn(const Json& value, std::vector<std::string> path) : value_(&value), path_(std::move(path)) {}

    const Json& json() const { return *value_; }
    const std::vector<std::string>& path() const { return path_; }
    bool isNull() const { return value_->is_null(); }

    bool boolean() const;
    int64_t int64() const;
    uint64_t uint64() const;
    int integer() const;  // int64 within the range of int
    double number() const;
    std::string string() const;

    // The keyed reader of this object, allowing any key.
    JsonObjectIn object() const;
    // The keyed reader of this object, after checking that it holds only `keys` and
    // `alsoAllowing`: the first other key fails with "unknown key `…`" at its own path.
    JsonObjectIn strictObject(std::initializer_list<std::string_view> keys,
                              std::initializer_list<std::string_view> alsoAllowing = {}) const;
    // The same with the keys held in arrays (key lists kept as constants of a record).
    JsonObjectIn strictObjectOf(std::span<const std::string_view> keys,
                                std::span<const std::string_view> alsoAllowing = {}) const;
    // The elements of this array, each with its index on the path.
    std::vector<JsonIn> array() const;

    template <class T>
    T as() const {
        return JsonCodec<T>::read(*this);
    }
    template <class T>
    std::vector<T> arrayOf() const {
        std::vector<T> out;
        for (const auto& e : array()) out.push_back(e.as<T>());
        return out;
    }

    // Failures at this value.
    [[noreturn]] void corrupted(std::string description) const;
    [[noreturn]] void mismatch(std::string_view expected) const;
    // A null where a value is required (kind valueNotFound).
    [[noreturn]] void valueMissing() const;

    // A child reader one key deeper.
    JsonIn child(const Json& value, std::string key) const;

private:
    double exactWhole(const Json& j) const;
    const Json* value_;
    std::vector<std::string> path_;
};

// An object being read by key.
class JsonObjectIn {
public:
    JsonObjectIn(const JsonIn& in) : in_(in) {}

    const JsonIn& in() const { return in_; }
    const std::vector<std::string>& path() const { return in_.path(); }
    // The key is there with a value other than null.
    bool has(std::string_view key) const;
    // The key is there at all (null included).
    bool contains(std::string_view key) const;
    // The member under `key`: missing fails as a missing key; null is handed on as null.
    JsonIn at(std::string_view key) const;
    // The member, or nothing when missing or null.
    std::optional<JsonIn> find(std::string_view key) const;

    // A required member: missing fails with "missing key `…`", null with a value-not-found error.
    template <class T>
    T required(std::string_view key) const {
        JsonIn v = at(key);
        if (v.isNull()) v.valueMissing();
        return v.as<T>();
    }
    // An optional member: missing or null reads as absent.
    template <class T>
    std::optional<T> optional(std::string_view key) const {
        auto v = find(key);
        if (!v) return std::nullopt;
        return v->as<T>();
    }
    // An optional member with a default.
    template <class T>
    T value(std::string_view key, T fallback) const {
        auto v = find(key);
        if (!v) return fallback;
        return v->as<T>();
    }

    // Every key, in document order.
    std::vector<std::string> keys() const;

private:
    JsonIn in_;
};

template <class T>
Json toJson(const T& v) {
    return JsonCodec<T>::write(v);
}

// Adds `key` when the optional holds a value; leaves it out otherwise.
template <class T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& v) {
    if (v) object[std::string(key)] = toJson(*v);
}

// How deep arrays and objects may nest in any JSON the system reads (requests, files). Deeper
// documents are refused when parsed, so that nothing copying, sorting or writing a value later
// recurses without bound.
inline constexpr int kMaxJsonDepth = 512;

// Parses bytes as JSON (integers kept exact). Syntax errors throw JsonError of kind syntax with the
// parser's reason (bytes that are not UTF-8 quoted as `\xHH`); a number too large for a double
// ("1e400") and nesting deeper than kMaxJsonDepth throw JsonError of kind dataCorrupted at the path
// of the value.
Json parseJson(std::string_view bytes);

// Parses and reads a whole document as T.
template <class T>
T readJson(std::string_view bytes) {
    Json j = parseJson(bytes);
    return JsonIn(j).as<T>();
}

// One line, in insertion order, "/" left as is unless asked.
std::string dumpCompact(const Json& j, bool escapeSlashes = false);
// Pretty-printed with two spaces, keys sorted at every level.
std::string dumpSortedPretty(const Json& j, bool escapeSlashes = false);
// Replaces every "/" by "\/" in serialised JSON (a "/" can only occur inside strings).
std::string escapeSlashes(std::string text);

// ---- Codecs of the basic types ------------------------------------------------------------

template <>
struct JsonCodec<bool> {
    static bool read(const JsonIn& in) { return in.boolean(); }
    static Json write(bool v) { return v; }
};
template <>
struct JsonCodec<int64_t> {
    static int64_t read(const JsonIn& in) { return in.int64(); }
    static Json write(int64_t v) { return v; }
};
template <>
struct JsonCodec<uint64_t> {
    static uint64_t read(const JsonIn& in) { return in.uint64(); }
    static Json write(uint64_t v) { return v; }
};
template <>
struct JsonCodec<int> {
    static int read(const JsonIn& in) { return in.integer(); }
    static Json write(int v) { return v; }
};
template <>
struct JsonCodec<double> {
    static double read(const JsonIn& in) { return in.number(); }
    static Json write(double v) {
        if (!std::isfinite(v)) throw JsonEncodeError("a value that is not a finite number can’t be written");
        return v;
    }
};
template <>
struct JsonCodec<std::string> {
    static std::string read(const JsonIn& in) { return in.string(); }
    static Json write(const std::string& v) { return v; }
};
template <>
struct JsonCodec<Json> {
    static Json read(const JsonIn& in) { return in.json(); }
    static Json write(const Json& v) { return v; }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static std::vector<T> read(const JsonIn& in) { return in.arrayOf<T>(); }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(toJson(e));
        return out;
    }
};

template <class T>
struct JsonCodec<std::optional<T>> {
    static std::optional<T> read(const JsonIn& in) {
        if (in.isNull()) return std::nullopt;
        return in.as<T>();
    }
    static Json write(const std::optional<T>& v) { return v ? toJson(*v) : Json(nullptr); }
};

// Maps from text keep their keys sorted; written in that order.
template <class T>
struct JsonCodec<std::map<std::string, T>> {
    static std::map<std::string, T> read(const JsonIn& in) {
        std::map<std::string, T> out;
        auto obj = in.object();
        for (const auto& k : obj.keys()) out.emplace(k, obj.at(k).template as<T>());
        return out;
    }
    static Json write(const std::map<std::string, T>& v) {
        Json out = Json::object();
        for (const auto& [k, e] : v) out[k] = toJson(e);
        return out;
    }
};

template <HasEnumText E>
struct JsonCodec<E> {
    static E read(const JsonIn& in) {
        std::string s = in.string();
        auto v = enumFromText<E>(s);
        if (!v) in.corrupted("unknown value `" + s + "`");
        return *v;
    }
    static Json write(E v) { return std::string(enumText(v)); }
};

template <class T>
concept JsonRecord = requires(const JsonIn& in, const T& t) {
    { T::fromJson(in) } -> std::same_as<T>;
    { t.toJson() } -> std::same_as<Json>;
};
template <class T>
concept JsonReadable = requires(const JsonIn& in) {
    { T::fromJson(in) } -> std::same_as<T>;
};
template <class T>
concept JsonWritable = requires(const T& t) {
    { t.toJson() } -> std::same_as<Json>;
};

template <class T>
    requires(JsonReadable<T> || JsonWritable<T>)
struct JsonCodec<T> {
    static T read(const JsonIn& in)
        requires JsonReadable<T>
    {
        return T::fromJson(in);
    }
    static Json write(const T& v)
        requires JsonWritable<T>
    {
        return v.toJson();
    }
};

}  // namespace qm::core
