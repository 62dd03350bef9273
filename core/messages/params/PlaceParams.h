#pragma once
// The params of "script.complete" and "script.info": the text and a UTF-8 byte offset into it.
//
// An editor that asks again and again about a long script may name its text as a document: the
// first request sends the whole "source" under a "document" id and a "version"; later ones send
// only an "edit" of a version the engine holds (the bytes from "start" to "end" of version "base"
// replaced by "text"), and the engine keeps the result as the new "version". A request without a
// "document" is answered from its "source" alone, as always.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct PlaceEdit {
    int64_t base = 0;   // the version the edit applies to
    int64_t start = 0;  // UTF-8 byte offsets in that version
    int64_t end = 0;
    std::string text;

    static PlaceEdit fromJson(const JsonIn& in) {
        auto o = in.object();
        PlaceEdit e;
        e.base = o.required<int64_t>("base");
        e.start = o.required<int64_t>("start");
        e.end = o.required<int64_t>("end");
        e.text = o.required<std::string>("text");
        return e;
    }
    Json toJson() const {
        Json j = Json::object();
        j["base"] = core::toJson(base);
        j["start"] = core::toJson(start);
        j["end"] = core::toJson(end);
        j["text"] = core::toJson(text);
        return j;
    }

    friend bool operator==(const PlaceEdit&, const PlaceEdit&) = default;
};

struct PlaceParams {
    std::string source;  // empty when `edit` is given
    int64_t offset = 0;
    std::optional<std::string> document{};
    std::optional<int64_t> version{};
    std::optional<PlaceEdit> edit{};

    static PlaceParams fromJson(const JsonIn& in) {
        auto o = in.object();
        PlaceParams p;
        p.offset = o.required<int64_t>("offset");
        if (auto edit = o.find("edit")) p.edit = edit->as<PlaceEdit>();
        if (!p.edit) p.source = o.required<std::string>("source");
        if (o.has("document") || p.edit) {
            p.document = o.required<std::string>("document");
            p.version = o.required<int64_t>("version");
        }
        return p;
    }
    // "source", "offset", and when named "document", "version", and "edit" in place of "source"
    Json toJson() const {
        Json j = Json::object();
        if (!edit) j["source"] = core::toJson(source);
        j["offset"] = core::toJson(offset);
        if (document) j["document"] = core::toJson(*document);
        if (version) j["version"] = core::toJson(*version);
        if (edit) j["edit"] = edit->toJson();
        return j;
    }

    friend bool operator==(const PlaceParams&, const PlaceParams&) = default;
};

}  // namespace qm::core
