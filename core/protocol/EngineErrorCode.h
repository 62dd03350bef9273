/*
 * Wraps an error text in a type of its own, so that codes compare and hash by their exact text. A
 * code read from JSON is not checked against the named constants, so a text that matches none of
 * them passes through fromJson and toJson unchanged. The constants are declared inside the struct
 * and defined below it, because the type is still incomplete within its own body.
 */
#pragma once
// The engine's error codes: an open set of texts. Any code the engine sends is kept unchanged;
// the named constants are the ones the application and the engine compare against.
#include <functional>
#include <string>
#include <utility>

#include "core/json/Json.h"

namespace qm::core {

struct EngineErrorCode {
    std::string rawValue;

    // Leaves the text empty, which equals none of the constants; a record can be created first and
    // its code filled in later.
    EngineErrorCode() = default;
    // Explicit, so a plain string never turns into a code unnoticed.
    explicit EngineErrorCode(std::string raw) : rawValue(std::move(raw)) {}

    static const EngineErrorCode cancelled;
    static const EngineErrorCode badRequest;
    static const EngineErrorCode unsupportedVersion;
    static const EngineErrorCode unknownMethod;
    static const EngineErrorCode busy;
    static const EngineErrorCode notFound;
    static const EngineErrorCode noData;
    static const EngineErrorCode importError;
    static const EngineErrorCode storeError;
    static const EngineErrorCode signalsError;
    static const EngineErrorCode scriptError;
    static const EngineErrorCode engineError;
    static const EngineErrorCode internal;

    // Written and read as a bare JSON string.
    static EngineErrorCode fromJson(const JsonIn& in) { return EngineErrorCode(in.string()); }
    Json toJson() const { return rawValue; }

    friend bool operator==(const EngineErrorCode&, const EngineErrorCode&) = default;
};

// Inline gives the whole program one copy of each constant, however many sources include this
// header.
inline const EngineErrorCode EngineErrorCode::cancelled{"CANCELLED"};
inline const EngineErrorCode EngineErrorCode::badRequest{"BAD_REQUEST"};
inline const EngineErrorCode EngineErrorCode::unsupportedVersion{"UNSUPPORTED_VERSION"};
inline const EngineErrorCode EngineErrorCode::unknownMethod{"UNKNOWN_METHOD"};
inline const EngineErrorCode EngineErrorCode::busy{"BUSY"};
inline const EngineErrorCode EngineErrorCode::notFound{"NOT_FOUND"};
inline const EngineErrorCode EngineErrorCode::noData{"NO_DATA"};
inline const EngineErrorCode EngineErrorCode::importError{"IMPORT_ERROR"};
inline const EngineErrorCode EngineErrorCode::storeError{"STORE_ERROR"};
inline const EngineErrorCode EngineErrorCode::signalsError{"SIGNALS_ERROR"};
inline const EngineErrorCode EngineErrorCode::scriptError{"SCRIPT_ERROR"};
inline const EngineErrorCode EngineErrorCode::engineError{"ENGINE_ERROR"};
inline const EngineErrorCode EngineErrorCode::internal{"INTERNAL"};

}  // namespace qm::core

// Hashes the same text that equality compares, so equal codes hash alike and can serve as keys in
// unordered containers.
template <>
struct std::hash<qm::core::EngineErrorCode> {
    size_t operator()(const qm::core::EngineErrorCode& c) const noexcept { return std::hash<std::string>()(c.rawValue); }
};
