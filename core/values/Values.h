/*
 * Maps days, moments and currency codes to JSON strings, and money, ppm and security ids to bare
 * 64-bit integers. Strings go through the type's own parser, and text it refuses is reported
 * through the JsonIn with the offending text quoted. Integers are wrapped as they come, so each
 * read takes exactly the form its write gives.
 */
#pragma once
// The value types of every record, with their JSON forms.
#include "core/json/Json.h"
#include "core/values/Currency.h"
#include "core/values/Day.h"
#include "core/values/Decimal.h"
#include "core/values/JSONValue.h"
#include "core/values/Moment.h"
#include "core/values/Money.h"
#include "core/values/Ppm.h"
#include "core/values/Quantity.h"
#include "core/values/SecurityID.h"

namespace qm::core {

template <>
struct JsonCodec<Day> {
    static Day read(const JsonIn& in) {
        std::string s = in.string();
        auto d = Day::fromIso(s);
        if (!d) in.corrupted("`" + s + "` is not a YYYY-MM-DD date");
        // Relies on corrupted() not returning: after a failed parse there is no value here to
        // dereference. The Moment and Currency codecs lean on the same rule.
        return *d;
    }
    static Json write(const Day& d) { return d.iso(); }
};

// Moments are read from JSON, and written in the same text form where a file needs them.
template <>
struct JsonCodec<Moment> {
    static Moment read(const JsonIn& in) {
        std::string s = in.string();
        auto m = Moment::fromIso(s);
        if (!m) in.corrupted("`" + s + "` is not a moment");
        return *m;
    }
    static Json write(const Moment& m) { return m.iso(); }
};

template <>
struct JsonCodec<Money> {
    // The number is the raw count of micros, with no decimal point: 1500000 is 1.5.
    static Money read(const JsonIn& in) { return Money{in.int64()}; }
    static Json write(Money m) { return m.micros; }
};

template <>
struct JsonCodec<Ppm> {
    static Ppm read(const JsonIn& in) { return Ppm{in.int64()}; }
    static Json write(Ppm p) { return p.value; }
};

template <>
struct JsonCodec<Currency> {
    static Currency read(const JsonIn& in) {
        std::string s = in.string();
        auto c = Currency::fromRaw(s);
        if (!c) in.corrupted("`" + s + "` is not a currency code");
        return *c;
    }
    static Json write(const Currency& c) { return c.rawValue(); }
};

template <>
struct JsonCodec<SecurityID> {
    static SecurityID read(const JsonIn& in) { return SecurityID{in.int64()}; }
    static Json write(SecurityID s) { return s.rawValue; }
};

}  // namespace qm::core
