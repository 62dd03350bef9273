/*
 * Exercises strict reading into structs, exact integers, writing, enum texts and the wording of
 * errors. The small types declared here read themselves through fromJson, which names the
 * permitted keys before it takes a value; readJson goes down through them, so an error deep inside
 * carries its whole path from the root. Doc puts Order one level down, which is why those paths
 * begin with run. Many failures are compared as whole texts, so rewording a message breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/Json.h"

using namespace qm::core;

namespace {

enum class Side { buy, sell };

// An empty object is a valid Fee. An absent amount is left out again on writing, not written as
// null, which the round trip relies on.
struct Fee {
    std::optional<int64_t> amount;
    static Fee fromJson(const JsonIn& in) {
        auto o = in.strictObject({"amount"});
        return Fee{o.optional<int64_t>("amount")};
    }
    Json toJson() const {
        Json j = Json::object();
        putOptional(j, "amount", amount);
        return j;
    }
};

struct Order {
    Side side = Side::buy;
    uint64_t seed = 0;
    std::vector<Fee> fees;
    std::map<std::string, Fee> named;
    std::optional<Fee> commission;

    static Order fromJson(const JsonIn& in) {
        // The keys are checked here, before any value is read, so an unknown key is reported even
        // when side holds a bad value. A new member needs its key in this list too, or documents
        // that carry it are refused.
        auto o = in.strictObject({"side", "seed", "fees", "named", "commission"});
        Order r;
        r.side = o.required<Side>("side");
        // value falls back on its default when the key is missing or null, whereas required fails
        // in both cases.
        r.seed = o.value<uint64_t>("seed", 0);
        r.fees = o.value<std::vector<Fee>>("fees", {});
        r.named = o.value<std::map<std::string, Fee>>("named", {});
        r.commission = o.optional<Fee>("commission");
        return r;
    }
    Json toJson() const {
        // Compact output keeps the order in which keys are assigned here, so moving a line changes
        // the written text and breaks the round trip.
        Json j = Json::object();
        // The qualified name is needed because the member toJson hides the free function inside
        // this class.
        j["side"] = qm::core::toJson(side);
        j["seed"] = seed;
        j["fees"] = qm::core::toJson(fees);
        j["named"] = qm::core::toJson(named);
        putOptional(j, "commission", commission);
        return j;
    }
};

struct Doc {
    Order run;
    static Doc fromJson(const JsonIn& in) { return Doc{in.strictObject({"run"}).required<Order>("run")}; }
};

// Returns the described error of reading the text as a Doc. A text that reads without error gives
// a phrase that no expected message equals, so a missing error shows up as a mismatch.
std::string errorOf(std::string_view json) {
    try {
        readJson<Doc>(json);
    } catch (const std::exception& e) {
        return describe(e);
    }
    return "(read without error)";
}

}  // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses the template. Matching against these texts is exact, so neither Buy nor BUY is
// accepted.
template <>
struct qm::core::EnumText<Side> {
    static constexpr std::array<std::pair<Side, std::string_view>, 2> values = {{
        {Side::buy, "buy"},
        {Side::sell, "sell"},
    }};
};

TEST(StrictReading, RoundTripsInKeyOrder) {
    const char* text =
        R"({"side":"sell","seed":18446744073709551615,"fees":[{"amount":1},{}],"named":{"a":{"amount":-9223372036854775808},"b":{}},"commission":{}})";
    // The seed is the largest uint64_t. Passed through a double it would turn into
    // 18446744073709551616, so the equal text at the end shows that it stayed an integer.
    auto o = readJson<Order>(text);
    EXPECT_EQ(o.side, Side::sell);
    EXPECT_EQ(o.seed, std::numeric_limits<uint64_t>::max());
    ASSERT_EQ(o.fees.size(), 2u);
    EXPECT_EQ(o.fees[0].amount, 1);
    EXPECT_EQ(o.fees[1].amount, std::nullopt);
    EXPECT_EQ(o.named.at("a").amount, INT64_MIN);
    // The empty commission must survive as well: it is a Fee that is present without an amount,
    // not an absent one.
    EXPECT_EQ(dumpCompact(o.toJson()), text);
}

// For an unknown key the path ends in the key itself, while for a missing key it stops at the
// object that lacks it. List items are counted from 0, so a fault in the second fee is under
// run.fees.1.
TEST(StrictReading, FailuresNameThePathAndTheReason) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"run":{"side":"buy","fee":1}})", "run.fee: unknown key `fee`"},
        {R"({"run":{"side":"buy","commission":{"fee":1}}})", "run.commission.fee: unknown key `fee`"},
        {R"({"run":{"side":"buy","fees":[{},{"amount":1,"fee":2}]}})", "run.fees.1.fee: unknown key `fee`"},
        {R"({"run":{"side":"buy","named":{"x y":{"Amount":1}}}})", "run.named.x y.Amount: unknown key `Amount`"},
        // The first foreign key the document lists is named, ahead of any bad value.
        {R"({"run":{"side":"hold","zz":1,"aa":2}})", "run.zz: unknown key `zz`"},
        {R"({"other":1,"run":{}})", "other: unknown key `other`"},
        {R"({"run":{"side":"hold"}})", "run.side: unknown value `hold`"},
        {R"({"run":{"side":"Buy"}})", "run.side: unknown value `Buy`"},
        {R"({"run":{}})", "run: missing key `side`"},
        {R"({})", "missing key `run`"},
        {R"({"run":{"side":null}})", "run.side: expected a value, found null"},
        {R"({"run":{"side":3}})", "run.side: expected a string, found a number"},
        {R"({"run":[]})", "run: expected an object, found a list"},
        {R"({"run":{"side":"buy","fees":{}}})", "run.fees: expected a list, found an object"},
        {R"({"run":{"side":"buy","seed":-1}})", "run.seed: number -1 is out of range"},
        {R"({"run":{"side":"buy","seed":1.5}})", "run.seed: expected a whole number, found 1.5"},
        {R"({"run":{"side":"buy","seed":18446744073709551616}})",
         "run.seed: number 1.8446744073709552e+19 is out of range"},
        {R"({"run":{"side":"buy","fees":[{"amount":true}]}})",
         "run.fees.0.amount: expected a whole number, found a boolean"},
        {R"([1])", "expected an object, found a list"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.json), c.error) << c.json;
}

TEST(StrictReading, KeysCompareExactlyAndNullsReadAsAbsent) {
    EXPECT_EQ(errorOf(R"({"run":{"side":"buy","Seed":1}})"), "run.Seed: unknown key `Seed`");
    auto o = readJson<Order>(R"({"side":"buy","commission":null,"seed":null})");
    EXPECT_FALSE(o.commission);
    EXPECT_EQ(o.seed, 0u);
}

TEST(StrictReading, ErrorsCarryKindPathAndDescription) {
    try {
        readJson<Doc>(R"({"run":{"side":"buy","commission":{"fee":1}}})");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.kind(), JsonError::Kind::dataCorrupted);
        EXPECT_EQ(e.path(), (std::vector<std::string>{"run", "commission", "fee"}));
        EXPECT_EQ(e.message(), "unknown key `fee`");
    }
    try {
        readJson<Doc>(R"({"run":{}})");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.kind(), JsonError::Kind::keyNotFound);
        // For a missing key, description holds the bare name and message puts the words around it.
        EXPECT_EQ(e.description(), "side");
        EXPECT_EQ(e.message(), "missing key `side`");
    }
}

TEST(StrictReading, AlsoAllowingAdmitsNamesWithoutReadingThem) {
    Json j = parseJson(R"({"type":"x","amount":3})");
    static constexpr std::array<std::string_view, 1> keys = {"amount"};
    // Names in the second list are let through but not read. Without that list the same document
    // is refused because of type.
    static constexpr std::array<std::string_view, 1> extra = {"type"};
    EXPECT_EQ(JsonIn(j).strictObjectOf(keys, extra).required<int64_t>("amount"), 3);
    EXPECT_THROW(JsonIn(j).strictObjectOf(keys), JsonError);
    EXPECT_NO_THROW(JsonIn(j).strictObject({"amount"}, {"type"}));
}

TEST(JsonNumbers, IntegersStayExact) {
    Json j = parseJson(R"([9223372036854775807,-9223372036854775808,9223372036854775808,18446744073709551615,2147483648])");
    auto items = JsonIn(j).array();
    EXPECT_EQ(items[0].int64(), INT64_MAX);
    EXPECT_EQ(items[1].int64(), INT64_MIN);
    EXPECT_EQ(items[2].uint64(), 9223372036854775808ull);
    EXPECT_EQ(items[3].uint64(), 18446744073709551615ull);
    // Each accessor checks its own range: 9223372036854775808 is one past the largest int64_t but
    // fits uint64_t, a negative number doesn't fit uint64_t, and 2147483648 is one past the
    // largest signed 32-bit number, which int64 still takes.
    EXPECT_THROW(items[2].int64(), JsonError);
    EXPECT_THROW(items[1].uint64(), JsonError);
    EXPECT_THROW(items[4].integer(), JsonError);
    EXPECT_EQ(items[4].int64(), 2147483648);
    EXPECT_EQ(dumpCompact(j), R"([9223372036854775807,-9223372036854775808,9223372036854775808,18446744073709551615,2147483648])");
}

TEST(JsonWriting, RefusesNumbersThatAreNotFinite) {
    EXPECT_THROW(toJson(std::nan("")), JsonEncodeError);
    EXPECT_THROW(toJson(std::numeric_limits<double>::infinity()), JsonEncodeError);
    // A number put straight into a Json hasn't gone through toJson, so both ways of writing must
    // look for such values themselves, inside lists too.
    Json j = Json::object();
    j["a"] = Json::array({1.0, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_THROW(dumpCompact(j), JsonEncodeError);
    EXPECT_THROW(dumpSortedPretty(j), JsonEncodeError);
}

TEST(JsonWriting, SortsKeysAtEveryLevelAndEscapesSlashesOnRequest) {
    // Keys are out of order at the top, in the nested object and in the object inside the list.
    // Only the sorted form reorders them; the compact form keeps b before a.
    Json j = parseJson(R"({"b":{"z":1,"a":"x/y"},"a":[{"d":2,"c":18446744073709551615}]})");
    EXPECT_EQ(dumpSortedPretty(j),
              "{\n  \"a\": [\n    {\n      \"c\": 18446744073709551615,\n      \"d\": 2\n    }\n  ],\n"
              "  \"b\": {\n    \"a\": \"x/y\",\n    \"z\": 1\n  }\n}");
    EXPECT_EQ(dumpCompact(j), R"({"b":{"z":1,"a":"x/y"},"a":[{"d":2,"c":18446744073709551615}]})");
    // JSON reads \/ and / as the same character, so the escaped form changes the text but not the
    // value.
    EXPECT_EQ(dumpCompact(j, true), R"({"b":{"z":1,"a":"x\/y"},"a":[{"d":2,"c":18446744073709551615}]})");
    EXPECT_EQ(escapeSlashes(R"("a/b")"), R"("a\/b")");
}

TEST(JsonParsing, SyntaxErrorsAreJsonErrors) {
    try {
        parseJson("{\"a\":");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.kind(), JsonError::Kind::syntax);
        // Text that doesn't parse yields no path, only the parser's own message.
        EXPECT_TRUE(e.path().empty());
        EXPECT_EQ(std::string(e.what()).rfind("parse error", 0), 0u) << e.what();
    }
    // Exactly one value is expected, so anything after it is an error, and so is an empty text.
    EXPECT_THROW(parseJson("{\"a\":1} x"), JsonError);
    EXPECT_THROW(parseJson(""), JsonError);
}

TEST(JsonEnums, TextBothWays) {
    EXPECT_EQ(enumText(Side::sell), "sell");
    EXPECT_EQ(enumFromText<Side>("buy"), Side::buy);
    EXPECT_EQ(enumFromText<Side>("BUY"), std::nullopt);
}

TEST(Describe, IsThePathJoinedByDotsThenTheMessage) {
    EXPECT_EQ(describe(JsonError(JsonError::Kind::dataCorrupted, {"run", "comission"}, "unknown key `comission`")),
              "run.comission: unknown key `comission`");
    EXPECT_EQ(describe(JsonError(JsonError::Kind::keyNotFound, {}, "name")), "missing key `name`");
    EXPECT_EQ(describe(std::runtime_error("plain")), "plain");
}

TEST(JsonWriting, RefusesTextThatIsNotUtf8) {
    Json j = Json::object();
    // In UTF-8 the byte E9 opens a three-byte character, and here nothing follows it. The Json
    // accepts the string; the refusal comes only on writing.
    j["name"] = std::string("caf\xE9");
    EXPECT_THROW(dumpCompact(j), JsonEncodeError);
    EXPECT_THROW(dumpSortedPretty(j), JsonEncodeError);
    j["name"] = "caf\xC3\xA9";
    EXPECT_EQ(dumpCompact(j), "{\"name\":\"caf\xC3\xA9\"}");
}

TEST(JsonParsing, RefusesTextThatIsNotUtf8) {
    EXPECT_THROW(parseJson("{\"name\":\"caf\xE9\"}"), JsonError);
}

TEST(JsonParsing, NumbersOutOfRangeAndDeepNestingNameTheirPlace) {
    struct Case {
        std::string text;
        std::string what;
    } cases[] = {
        {R"({"a":{"b":1e400}})", "a.b: number out of range"},
        {R"({"a":[1,2,-1e999]})", "a.2: number out of range"},
        {R"([{"x":[0]},{"y":[[1e309]]}])", "1.y.0.0: number out of range"},
        {R"({"deep":)" + std::string(600, '[') + std::string(600, ']') + "}",
         "deep" + [] {
             // The object is level 1 and the array under deep is level 2, so an array n steps of
             // .0 further down is level n + 2. The first one past 512 is therefore 511 steps down,
             // which is kMaxJsonDepth - 1.
             std::string p;
             for (int i = 0; i < kMaxJsonDepth - 1; ++i) p += ".0";
             return p;
         }() + ": arrays and objects nest more than 512 deep"},
    };
    for (const auto& c : cases) {
        try {
            parseJson(c.text);
            // Records the failure and goes on with the other cases. The text is cut because the
            // nested one runs to over 1200 characters.
            ADD_FAILURE() << c.text.substr(0, 60);
        } catch (const JsonError& e) {
            // 1e400 is well-formed JSON but larger than any finite double, so the fault lies in
            // the data and not in the syntax.
            EXPECT_EQ(e.kind(), JsonError::Kind::dataCorrupted);
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
    // Exactly at the limit it is still read, with integers exact and keys in order.
    Json j = parseJson(std::string(kMaxJsonDepth, '[') + "18446744073709551615" + std::string(kMaxJsonDepth, ']'));
    const Json* at = &j;
    // One step fewer than the depth leads to the innermost array, whose first item is the number.
    for (int i = 1; i < kMaxJsonDepth; ++i) at = &(*at)[0];
    EXPECT_EQ((*at)[0].get<uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(dumpCompact(parseJson(R"({"z":1,"a":[true,null,"x"],"m":{"k":-5}})")),
              R"({"z":1,"a":[true,null,"x"],"m":{"k":-5}})");
}

TEST(JsonParsing, SyntaxErrorsQuoteStrayBytesEscaped) {
    try {
        parseJson("\xff");
        FAIL();
    } catch (const JsonError& e) {
        EXPECT_EQ(e.kind(), JsonError::Kind::syntax);
        // The message must itself stay valid text, so the stray byte appears as the four
        // characters \xFF and not raw.
        EXPECT_NE(std::string(e.what()).find("\\xFF"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\xff'), std::string::npos);
    }
}
