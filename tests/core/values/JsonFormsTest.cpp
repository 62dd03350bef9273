/*
 * Checks how values travel between JSON text and typed records, and how generic JSON values
 * compare, hash and decode. A local record with a field for each value type is read strictly and
 * written back, so one read covers every conversion, and refusals are compared by their full
 * message, with the path to the faulty member in front. The generic value must keep 64-bit
 * integers exact and treat equal numbers alike however they were written.
 */
#include <gtest/gtest.h>

#include "core/values/Values.h"

using namespace qm::core;

namespace {
// Gives the message of the JsonError that reading raises. The text returned after a successful
// read equals no expected message, so a value wrongly accepted shows up as a failed comparison.
template <class T>
std::string readError(std::string_view json) {
    try {
        readJson<T>(json);
    } catch (const JsonError& e) {
        return e.what();
    }
    return "(read without error)";
}

struct Row {
    Day day;
    std::optional<Moment> at;
    Money cash;
    Ppm rate;
    Currency currency = Currency::usd();
    SecurityID security;

    static Row fromJson(const JsonIn& in) {
        // A key outside this list is refused, which the last test relies on. A new member must be
        // added here as well as read below.
        auto o = in.strictObject({"day", "at", "cash", "rate", "currency", "security"});
        // Elements in braces are evaluated left to right, so with several bad members the first in
        // this order is the one reported.
        return Row{o.required<Day>("day"),          o.optional<Moment>("at"),
                   o.required<Money>("cash"),       o.required<Ppm>("rate"),
                   o.required<Currency>("currency"), o.required<SecurityID>("security")};
    }
    Json toJson() const {
        // The round trip compares text, so the members must be written in the same order as in its
        // literal. That order is not alphabetical, so the object has to keep insertion order.
        Json j = Json::object();
        j["day"] = qm::core::toJson(day);
        j["cash"] = qm::core::toJson(cash);
        j["rate"] = qm::core::toJson(rate);
        j["currency"] = qm::core::toJson(currency);
        j["security"] = qm::core::toJson(security);
        return j;
    }
};
}  // namespace

TEST(ValueJson, RoundTripsAgainstLiteralText) {
    // Cash and security sit at the two ends of the 64-bit range, where a detour through a double
    // would change the digits. `at` is optional and left out.
    const char* text =
        R"({"day":"2024-03-07","cash":-9223372036854775808,"rate":5000,"currency":"EUR","security":9223372036854775807})";
    auto row = readJson<Row>(text);
    EXPECT_EQ(row.day, (Day{2024, 3, 7}));
    EXPECT_EQ(row.cash.micros, INT64_MIN);
    EXPECT_EQ(row.rate, Ppm{5000});
    EXPECT_EQ(row.currency.rawValue(), "EUR");
    EXPECT_EQ(row.security.rawValue, INT64_MAX);
    EXPECT_EQ(dumpCompact(row.toJson()), text);
}

TEST(ValueJson, MomentsAreReadFromText) {
    auto row = readJson<Row>(
        R"({"day":"2024-03-07","at":"2024-03-07 09:30","cash":0,"rate":0,"currency":"USD","security":1})");
    ASSERT_TRUE(row.at);
    // 9 × 60 + 30 minutes after midnight.
    EXPECT_EQ(row.at->minute, 570);
}

TEST(ValueJson, RefusedValuesNameTheirPathAndReason) {
    // Ends in a comma, so `with` can add one more member and the closing brace.
    const char* base = R"({"day":"2024-03-07","cash":0,"rate":0,"currency":"USD","security":1,)";
    auto with = [&](const char* member) { return std::string(base) + member + "}"; };
    // A bad value is reported under its member's name, while a missing key has no such prefix
    // because the fault lies in the object itself. Whole numbers are not rounded, not taken from
    // strings, and refused beyond signed 64 bits, even where the parser can hold them as unsigned.
    struct Case {
        std::string json;
        const char* error;
    } cases[] = {
        {R"({"day":"2024-3-07","cash":0,"rate":0,"currency":"USD","security":1})",
         "day: `2024-3-07` is not a YYYY-MM-DD date"},
        {with(R"("at":"2024-03-07T09:30")"), "at: `2024-03-07T09:30` is not a moment"},
        {R"({"day":"2024-03-07","cash":1000.5,"rate":0,"currency":"USD","security":1})",
         "cash: expected a whole number, found 1000.5"},
        {R"({"day":"2024-03-07","cash":"1000","rate":0,"currency":"USD","security":1})",
         "cash: expected a whole number, found a string"},
        {R"({"day":"2024-03-07","cash":9223372036854775808,"rate":0,"currency":"USD","security":1})",
         "cash: number 9223372036854775808 is out of range"},
        // Outside 64 bits the parser holds a double; it is refused, not read as the nearest integer.
        {R"({"day":"2024-03-07","cash":-9223372036854775809,"rate":0,"currency":"USD","security":1})",
         "cash: number -9.223372036854776e+18 is out of range"},
        {R"({"day":"2024-03-07","cash":0,"rate":0.5,"currency":"USD","security":1})",
         "rate: expected a whole number, found 0.5"},
        {R"({"day":"2024-03-07","cash":0,"rate":0,"currency":"usd","security":1})",
         "currency: `usd` is not a currency code"},
        {R"({"day":"2024-03-07","cash":0,"rate":0,"currency":"USD","security":18446744073709551615})",
         "security: number 18446744073709551615 is out of range"},
        {R"({"day":"2024-03-07","cash":null,"rate":0,"currency":"USD","security":1})",
         "cash: expected a value, found null"},
        {R"({"day":"2024-03-07","rate":0,"currency":"USD","security":1})", "missing key `cash`"},
    };
    for (const auto& c : cases) EXPECT_EQ(readError<Row>(c.json), c.error) << c.json;
}

// A number written with a fraction part or an exponent arrives as a double. It is taken when it is
// whole and its size is at most 2^53 = 9007199254740992; above that neighbouring integers share a
// double, so the text may already have been rounded, and 9007199254740994.0 is refused.
TEST(ValueJson, WholeNumbersWithAFractionPartOrExponentReadExactly) {
    EXPECT_EQ(readJson<Money>("4.0").micros, 4);
    EXPECT_EQ(readJson<Money>("1e3").micros, 1000);
    EXPECT_EQ(readJson<Money>("-9007199254740992.0").micros, -9007199254740992);
    EXPECT_EQ(readError<Money>("9007199254740994.0"), "number 9.007199254740994e+15 is out of range");
    EXPECT_EQ(readError<Money>("1e300"), "number 1e+300 is out of range");
}

TEST(JSONValueTest, KeepsIntegersExact) {
    // The seed is 2^64 - 1 and fits only an unsigned integer; `big` is 2^53 + 1, the first
    // positive integer a double cannot hold.
    auto v = readJson<JSONValue>(R"({"seed":18446744073709551615,"big":9007199254740993,"neg":-9223372036854775808,"x":1.5})");
    EXPECT_EQ(v["seed"]->json().get<uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(v["big"]->json().get<int64_t>(), 9007199254740993);
    EXPECT_EQ(v["neg"]->json().get<int64_t>(), INT64_MIN);
    EXPECT_EQ(v["seed"]->decode<uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(dumpCompact(v.toJson()),
              R"({"seed":18446744073709551615,"big":9007199254740993,"neg":-9223372036854775808,"x":1.5})");
}

TEST(JSONValueTest, ReadsAnyValueAndLooksUpKeysOnlyInObjects) {
    auto list = readJson<JSONValue>(R"([1, "a", null, {"k": true}])");
    ASSERT_TRUE(list.json().is_array());
    EXPECT_TRUE(list.json()[0].is_number());
    EXPECT_TRUE(list.json()[1].is_string());
    EXPECT_TRUE(list.json()[2].is_null());
    EXPECT_TRUE(list.json()[3].is_object());
    // Looking up a key in an array gives an empty result, not an error.
    EXPECT_FALSE(list["k"]);
    EXPECT_EQ(JSONValue(list.json()[3])["k"], JSONValue(Json(true)));
    EXPECT_FALSE(JSONValue(list.json()[3])["missing"]);
    EXPECT_EQ(readJson<JSONValue>("true").json(), Json(true));
    EXPECT_EQ(readJson<JSONValue>("null").json(), Json(nullptr));
}

TEST(JSONValueTest, ComparesObjectsAsMapsAndNumbersByExactValue) {
    auto a = readJson<JSONValue>(R"({"a":1,"b":[1,2]})");
    // Differs from `a` in member order and in writing 1.0 for 1; neither may affect equality or
    // the hash. The order inside an array does count.
    auto b = readJson<JSONValue>(R"({"b":[1.0,2],"a":1})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<JSONValue>()(a), std::hash<JSONValue>()(b));
    struct Case {
        const char* x;
        const char* y;
        // 18446744073709551615 and -1 share the same 64 bits, so signed and unsigned integers
        // cannot be compared by a plain cast. A member that is null also differs from one that is
        // absent.
        bool equal;
    } cases[] = {
        {"1", "1.0", true},
        {"9007199254740993", "9007199254740992", false},
        {"9007199254740993", "9007199254740992.0", false},  // the double cannot hold the integer
        {"18446744073709551615", "-1", false},
        {"9223372036854775808", "9223372036854775808", true},
        {"0", "-0.0", true},
        {"1", "true", false},
        {"\"1\"", "1", false},
        {"[1,2]", "[2,1]", false},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"({"a":null})", "{}", false},
    };
    for (const auto& c : cases) {
        auto x = readJson<JSONValue>(c.x), y = readJson<JSONValue>(c.y);
        EXPECT_EQ(x == y, c.equal) << c.x << " vs " << c.y;
        // Only equal pairs must share a hash; unequal values are allowed to collide, so nothing is
        // checked for them.
        if (c.equal) {
            EXPECT_EQ(std::hash<JSONValue>()(x), std::hash<JSONValue>()(y)) << c.x;
        }
    }
}

TEST(JSONValueTest, DecodesWithTheRecordsOwnRules) {
    auto v = readJson<JSONValue>(R"({"day":"2024-03-07","cash":1,"rate":2,"currency":"USD","security":3,"extra":0})");
    try {
        // Decoding from a held value applies the same key list as reading from text, so `extra` is
        // refused although every member of the record is present.
        v.decode<Row>();
        FAIL() << "decoded despite a foreign key";
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "extra: unknown key `extra`");
    }
}
