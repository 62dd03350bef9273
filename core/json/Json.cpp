/*
 * Reads JSON text into a document, takes typed values out of it and writes it back. parseJson
 * drives JsonBuilder through the parser's events; JsonIn and JsonObjectIn then pair a value with
 * its path from the root, and each step into a child extends that path, so a failed conversion
 * throws a JsonError that says where. Writing goes the other way: the dump functions first refuse
 * what JSON can't carry, then serialise, and escape slashes on request.
 */
#include "core/json/Json.h"

#include <limits>
#include <optional>

#include "core/io/Utf8.h"
#include <set>

namespace qm::core {

namespace {

// Completes the "found …" part of a mismatch message; the three number kinds read alike because
// the difference is the parser's, not the reader's.
std::string typeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a value";
    }
}

}  // namespace

// A number the parser held as floating point, read where a whole number belongs. A whole number
// written with a fraction part or an exponent (4.0, 1e3) is accepted while a double holds it
// exactly (up to 2^53); beyond that the text may have been rounded by the parser (an integer
// literal outside 64 bits arrives here too), so it is refused rather than read as a nearby value.
double JsonIn::exactWhole(const Json& j) const {
    double d = j.get<double>();
    // The finite test is needed beside the floor test, as infinity equals its own floor. 4.5 fails
    // because its floor is 4.
    if (!std::isfinite(d) || d != std::floor(d)) corrupted("expected a whole number, found " + j.dump());
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (d > kExact || d < -kExact) corrupted("number " + j.dump() + " is out of range");
    return d;
}

void JsonIn::corrupted(std::string description) const {
    throw JsonError(JsonError::Kind::dataCorrupted, path_, std::move(description));
}

// Throws on both paths, which the readers rely on: int64() and uint64() end with this call and
// return nothing after it. Null gets its own kind, so a caller can tell an empty value from one of
// the wrong type.
void JsonIn::mismatch(std::string_view expected) const {
    if (value_->is_null())
        throw JsonError(JsonError::Kind::valueNotFound, path_, "expected " + std::string(expected) + ", found null");
    throw JsonError(JsonError::Kind::typeMismatch, path_,
                    "expected " + std::string(expected) + ", found " + typeName(*value_));
}

void JsonIn::valueMissing() const {
    throw JsonError(JsonError::Kind::valueNotFound, path_, "expected a value, found null");
}

// Extends a copy of the path, so siblings made from one parent don't disturb each other.
JsonIn JsonIn::child(const Json& value, std::string key) const {
    auto p = path_;
    p.push_back(std::move(key));
    return JsonIn(value, std::move(p));
}

bool JsonIn::boolean() const {
    if (!value_->is_boolean()) mismatch("a boolean");
    return value_->get<bool>();
}

// The number kinds are taken apart because each can fail differently: a signed value fits as it
// is, an unsigned one may exceed the range, and a floating one must be whole and exact. So 1e3
// reads as 1000, and 1.5 is refused.
int64_t JsonIn::int64() const {
    const Json& j = *value_;
    if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<int64_t>();
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        // 9223372036854775807 still passes; one more would turn negative in the cast.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            corrupted("number " + std::to_string(u) + " is out of range");
        return static_cast<int64_t>(u);
    }
    if (j.is_number_float()) return static_cast<int64_t>(exactWhole(j));
    mismatch("a whole number");
}

uint64_t JsonIn::uint64() const {
    const Json& j = *value_;
    if (j.is_number_unsigned()) return j.get<uint64_t>();
    // is_number_integer() is true for unsigned values too, so this must follow the unsigned test;
    // what gets here is held as signed, the kind the parser gives to negative literals.
    if (j.is_number_integer()) corrupted("number " + j.dump() + " is out of range");
    if (j.is_number_float()) {
        double d = exactWhole(j);
        // Checked before the cast, since converting a negative double to an unsigned type is
        // undefined.
        if (d < 0) corrupted("number " + j.dump() + " is out of range");
        return static_cast<uint64_t>(d);
    }
    mismatch("a whole number");
}

// Narrows the 64-bit reading: 3000000000 passes int64() but is refused here, where int has 32
// bits.
int JsonIn::integer() const {
    int64_t v = int64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        corrupted("number " + std::to_string(v) + " is out of range");
    return static_cast<int>(v);
}

// Takes every number kind, so 4 and 4.0 read the same; an integer past 2^53 may be rounded to the
// nearest double.
double JsonIn::number() const {
    if (!value_->is_number()) mismatch("a number");
    return value_->get<double>();
}

std::string JsonIn::string() const {
    if (!value_->is_string()) mismatch("a string");
    return value_->get<std::string>();
}

JsonObjectIn JsonIn::object() const {
    if (!value_->is_object()) mismatch("an object");
    return JsonObjectIn(*this);
}

JsonObjectIn JsonIn::strictObject(std::initializer_list<std::string_view> keys,
                                  std::initializer_list<std::string_view> alsoAllowing) const {
    return strictObjectOf(std::span<const std::string_view>(keys.begin(), keys.size()),
                          std::span<const std::string_view>(alsoAllowing.begin(), alsoAllowing.size()));
}

// Refuses the first key found in neither list, with that key added to the path. It doesn't ask
// that the listed keys be present: a missing one shows up when at() reads it.
JsonObjectIn JsonIn::strictObjectOf(std::span<const std::string_view> keys,
                                    std::span<const std::string_view> alsoAllowing) const {
    if (!value_->is_object()) mismatch("an object");
    for (auto it = value_->begin(); it != value_->end(); ++it) {
        const std::string& k = it.key();
        bool allowed = false;
        for (auto a : keys)
            if (a == k) allowed = true;
        for (auto a : alsoAllowing)
            if (a == k) allowed = true;
        if (!allowed) {
            auto p = path_;
            p.push_back(k);
            throw JsonError(JsonError::Kind::dataCorrupted, std::move(p), "unknown key `" + k + "`");
        }
    }
    return JsonObjectIn(*this);
}

std::vector<JsonIn> JsonIn::array() const {
    if (!value_->is_array()) mismatch("a list");
    std::vector<JsonIn> out;
    out.reserve(value_->size());
    // The index becomes the path entry, so the third element of "a" is reported under "a", "2".
    for (size_t i = 0; i < value_->size(); ++i) out.push_back(child((*value_)[i], std::to_string(i)));
    return out;
}

// A key holding null counts as absent here and in find(); contains() and at() treat it as present.
bool JsonObjectIn::has(std::string_view key) const {
    auto it = in_.json().find(key);
    return it != in_.json().end() && !it->is_null();
}

bool JsonObjectIn::contains(std::string_view key) const { return in_.json().contains(key); }

JsonIn JsonObjectIn::at(std::string_view key) const {
    auto it = in_.json().find(key);
    // The error carries the object's own path, with the missing key as its description.
    if (it == in_.json().end()) throw JsonError(JsonError::Kind::keyNotFound, in_.path(), std::string(key));
    return in_.child(*it, std::string(key));
}

std::optional<JsonIn> JsonObjectIn::find(std::string_view key) const {
    auto it = in_.json().find(key);
    if (it == in_.json().end() || it->is_null()) return std::nullopt;
    return in_.child(*it, std::string(key));
}

std::vector<std::string> JsonObjectIn::keys() const {
    std::vector<std::string> out;
    for (auto it = in_.json().begin(); it != in_.json().end(); ++it) out.push_back(it.key());
    return out;
}

namespace {
// Builds the document from the parser's events, keeping the path of the value being read so that a
// number out of range or a document nested too deep is reported where it is.
class JsonBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json root;
    // Set by the handler that stops the parse; the handlers return false to make the parser give
    // up.
    std::optional<JsonError> error;

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool v) { return place(Json(v)); }
    bool number_integer(number_integer_t v) { return place(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return place(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return place(Json(v)); }
    bool string(string_t& v) { return place(Json(std::move(v))); }
    bool binary(binary_t& v) { return place(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& k) {
        // Copied into the path before the move below empties `k`.
        path_.back() = k;
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // The parser reports number overflow through this handler, while the path still leads to
        // the value being read.
        if (ex.id == 406) {  // a number the parser could not hold
            error.emplace(JsonError::Kind::dataCorrupted, valuePath(), "number out of range");
            return false;
        }
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: …" -> keep from "parse error"
        auto at = what.find("parse error");
        // The message may quote the offending input, so it is escaped to stay valid UTF-8. The
        // path stays empty, as the text itself gives line and column.
        error.emplace(JsonError::Kind::syntax, std::vector<std::string>{},
                      utf8Escaped(at == std::string::npos ? what : what.substr(at)));
        return false;
    }

private:
    // Open containers, outermost first, each pointing into `root`. The pointers hold because a
    // container gets no new element while one inside it is open.
    std::vector<Json*> stack_;
    std::vector<std::string> path_;    // one entry per open container: the key or index being read
    std::vector<size_t> counts_;       // elements so far, per open container
    std::string key_;

    // For objects key() has already filled the last entry; for arrays it is the count so far. In
    // {"a":[1,2,[ the inner list starts with two elements counted, which gives "a", "2".
    std::vector<std::string> valuePath() const {
        auto p = path_;
        if (!stack_.empty() && stack_.back()->is_array()) p.back() = std::to_string(counts_.back());
        return p;
    }
    // Stores a value in the innermost open container, or as the root when none is open, and
    // returns where it now lives so that open() can descend into it.
    Json* put(Json&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Json& top = *stack_.back();
        ++counts_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        // A repeated key finds the same slot, so its last value wins.
        Json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool place(Json&& v) {
        put(std::move(v));
        return true;
    }
    bool open(Json&& container) {
        // Tested before the push, so exactly kMaxJsonDepth containers may be open at once. The
        // limit also bounds the recursion in checkFinite and sorted for parsed documents.
        if (stack_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
            error.emplace(JsonError::Kind::dataCorrupted, valuePath(),
                          "arrays and objects nest more than " + std::to_string(kMaxJsonDepth) + " deep");
            return false;
        }
        // Must come before put(), which raises the count and would shift an array index by one.
        auto p = valuePath();
        stack_.push_back(put(std::move(container)));
        path_ = std::move(p);
        // A blank entry for the new container, overwritten by key() or, in valuePath(), by the
        // index.
        path_.emplace_back();
        counts_.push_back(0);
        return true;
    }
    bool close() {
        stack_.pop_back();
        path_.pop_back();
        counts_.pop_back();
        return true;
    }
};
}  // namespace

Json parseJson(std::string_view bytes) {
    JsonBuilder builder;
    bool ok = false;
    try {
        ok = Json::sax_parse(bytes.begin(), bytes.end(), &builder);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(JsonError::Kind::syntax, {}, utf8Escaped(e.what()));
    }
    // The builder's own error comes first, as it has the kind and path; the plain check after it
    // covers a parse that stopped without one.
    if (builder.error) throw *builder.error;
    if (!ok) throw JsonError(JsonError::Kind::syntax, {}, "the document could not be read");
    return std::move(builder.root);
}

// Can run over the whole serialised text because in JSON a slash occurs only inside strings, where
// `\/` means the same: "a/b" becomes "a\/b".
std::string escapeSlashes(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

namespace {
// The library writes NaN and infinities as null, which would lose the value silently, so the whole
// tree is searched before anything is written.
void checkFinite(const Json& j) {
    if (j.is_number_float() && !std::isfinite(j.get<double>()))
        throw JsonEncodeError("a value that is not a finite number can’t be written");
    if (j.is_structured())
        for (const auto& e : j) checkFinite(e);
}

// Copies into nlohmann::json, whose objects are ordered maps, so keys come out sorted at every
// depth; lists keep their order.
nlohmann::json sorted(const Json& j) {
    if (j.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = sorted(it.value());
        return out;
    }
    if (j.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : j) out.push_back(sorted(e));
        return out;
    }
    switch (j.type()) {
        case Json::value_t::boolean: return j.get<bool>();
        case Json::value_t::number_integer: return j.get<int64_t>();
        case Json::value_t::number_unsigned: return j.get<uint64_t>();
        case Json::value_t::number_float: return j.get<double>();
        case Json::value_t::string: return j.get<std::string>();
        default: return nullptr;
    }
}
}  // namespace

// Serialises, turning the writer's refusal of text that is not UTF-8 into an encoding error.
template <class J>
static std::string dumpChecked(const J& j, int indent) {
    try {
        return j.dump(indent);
    } catch (const nlohmann::json::type_error&) {
        throw JsonEncodeError("a text that is not valid UTF-8 can’t be written");
    }
}

std::string dumpCompact(const Json& j, bool escape) {
    checkFinite(j);
    // An indent of -1 puts everything on one line without spaces.
    std::string s = dumpChecked(j, -1);
    return escape ? escapeSlashes(std::move(s)) : s;
}

std::string dumpSortedPretty(const Json& j, bool escape) {
    // Runs on the original before the copy is made, so a refused document costs no sorting.
    checkFinite(j);
    std::string s = dumpChecked(sorted(j), 2);
    return escape ? escapeSlashes(std::move(s)) : s;
}

}  // namespace qm::core
