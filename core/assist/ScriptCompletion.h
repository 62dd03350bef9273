/*
 * Carries a completion reply between JSON and plain values. ScriptCompletion::fromJson reads the
 * outer object and, through its list, has each CompletionItem read its own; toJson writes the same
 * keys back. Every key is read as required, so an empty text or an empty list still has to be
 * sent. An item's kind travels as text, paired with its enumerator in the EnumText table.
 */
#pragma once
// The reply to "script.complete": what may be typed at the caret.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/assist/ByteRange.h"
#include "core/json/Json.h"

namespace qm::core {

enum class CompletionKind { binding, param, statement, word, function, series, operator_, ticker, index, sector, industry, exchange, userSeries };

template <>
struct EnumText<CompletionKind> {
    // The text differs from the enumerator's name for operator_ ("operator") and userSeries
    // ("user_series"). The 13 has to grow with the list: one pair too many does not compile, while
    // a number too large leaves trailing pairs of binding with an empty text.
    static constexpr std::array<std::pair<CompletionKind, std::string_view>, 13> values{{
        {CompletionKind::binding, "binding"},
        {CompletionKind::param, "param"},
        {CompletionKind::statement, "statement"},
        {CompletionKind::word, "word"},
        {CompletionKind::function, "function"},
        {CompletionKind::series, "series"},
        {CompletionKind::operator_, "operator"},
        {CompletionKind::ticker, "ticker"},
        {CompletionKind::index, "index"},
        {CompletionKind::sector, "sector"},
        {CompletionKind::industry, "industry"},
        {CompletionKind::exchange, "exchange"},
        {CompletionKind::userSeries, "user_series"},
    }};
};

struct CompletionItem {
    std::string label;
    // The default only shows in items built in code; fromJson requires a kind.
    CompletionKind kind = CompletionKind::word;
    std::string detail;
    std::string insert;
    std::string doc;

    static CompletionItem fromJson(const JsonIn& in) {
        auto o = in.object();
        CompletionItem c;
        c.label = o.required<std::string>("label");
        c.kind = o.required<CompletionKind>("kind");
        c.detail = o.required<std::string>("detail");
        c.insert = o.required<std::string>("insert");
        c.doc = o.required<std::string>("doc");
        return c;
    }
    // "label", "kind", "detail", "insert", "doc"
    Json toJson() const {
        Json j = Json::object();
        j["label"] = label;
        j["kind"] = std::string(enumText(kind));
        j["detail"] = detail;
        j["insert"] = insert;
        j["doc"] = doc;
        return j;
    }
    friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

struct ScriptCompletion {
    ByteRange replace;
    std::string prefix;
    std::vector<CompletionItem> items;

    static ScriptCompletion fromJson(const JsonIn& in) {
        auto o = in.object();
        ScriptCompletion c;
        c.replace = o.required<ByteRange>("replace");
        c.prefix = o.required<std::string>("prefix");
        c.items = o.required<std::vector<CompletionItem>>("items");
        return c;
    }
    // "replace", "prefix", "items"
    Json toJson() const {
        Json j = Json::object();
        j["replace"] = replace.toJson();
        j["prefix"] = prefix;
        // The qualified name is needed: inside the struct a plain toJson finds the member, which
        // takes no arguments.
        j["items"] = qm::core::toJson(items);
        return j;
    }
    friend bool operator==(const ScriptCompletion&, const ScriptCompletion&) = default;
};

}  // namespace qm::core
