/*
 * Plain value types that are read from JSON and written back under the same keys. A result holds
 * topics, a topic holds blocks, and a list block holds further blocks for each of its entries, so
 * reading, writing and comparing all descend through the nesting. A block is one flat struct for
 * all its kinds: its type tag decides which fields mean something, and the rest keep their
 * defaults. A new kind of block therefore needs a tag, its fields, and a branch in both the reader
 * and the writer.
 */
#pragma once
// The language reference as the engine serves it: topics with their markdown and the same text
// parsed into blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace qm::core {

// The comment beside a field names the types that use it. Set only those: equality looks at every
// field, whatever the type.
struct DocBlock {
    enum class Type { heading, paragraph, list, code, table };
    Type type = Type::paragraph;
    int64_t level = 0;                          // heading
    std::string text;                           // heading, paragraph, code
    std::string id;                             // heading
    bool ordered = false;                       // list
    // The outer vector has one element per list entry, and each entry is itself a sequence of
    // blocks, so an entry can hold a paragraph followed by code or a nested list.
    std::vector<std::vector<DocBlock>> items;   // list
    std::string lang;                           // code
    std::vector<std::string> header;            // table
    // One inner vector per row, one string per cell. Nothing here checks a row's length against
    // the header's, so code that draws a table shouldn't assume they match.
    std::vector<std::vector<std::string>> rows; // table

    static DocBlock heading(int64_t level, std::string text, std::string id) {
        DocBlock b;
        b.type = Type::heading;
        b.level = level;
        b.text = std::move(text);
        b.id = std::move(id);
        return b;
    }
    // Leaves the type alone because a new block is a paragraph by default; changing that default
    // would break this.
    static DocBlock paragraph(std::string text) {
        DocBlock b;
        b.text = std::move(text);
        return b;
    }
    // The language comes first and the text second. Both are strings, so swapping them compiles.
    static DocBlock code(std::string lang, std::string text) {
        DocBlock b;
        b.type = Type::code;
        b.lang = std::move(lang);
        b.text = std::move(text);
        return b;
    }

    // Fails on an unknown "type" with "unknown block `t`".
    static DocBlock fromJson(const JsonIn& in) {
        auto o = in.object();
        // The type is read first because it decides which other keys are required. Keys that
        // belong to another type aren't asked for.
        std::string t = o.required<std::string>("type");
        DocBlock b;
        if (t == "heading") {
            b.type = Type::heading;
            b.level = o.required<int64_t>("level");
            b.text = o.required<std::string>("text");
            b.id = o.required<std::string>("id");
        } else if (t == "paragraph") {
            b.type = Type::paragraph;
            b.text = o.required<std::string>("text");
        } else if (t == "list") {
            b.type = Type::list;
            b.ordered = o.required<bool>("ordered");
            // Each entry's blocks are read by this same function, so an unknown type deep inside a
            // list fails the whole read.
            b.items = o.required<std::vector<std::vector<DocBlock>>>("items");
        } else if (t == "code") {
            b.type = Type::code;
            b.lang = o.required<std::string>("lang");
            b.text = o.required<std::string>("text");
        } else if (t == "table") {
            b.type = Type::table;
            b.header = o.required<std::vector<std::string>>("header");
            b.rows = o.required<std::vector<std::vector<std::string>>>("rows");
        } else {
            // Raised at the "type" key, so the error points to the value that is wrong and not to
            // the block as a whole.
            o.at("type").corrupted("unknown block `" + t + "`");
        }
        return b;
    }
    // Writes just the keys that `fromJson` requires for this type. A field set outside its type is
    // lost on the way: a paragraph with level 2 is written as type and text, comes back with level
    // 0, and no longer equals the original.
    Json toJson() const {
        Json j = Json::object();
        // There is no default case, so a type without a case here would be written as an object
        // lacking even its "type", which the reader requires.
        switch (type) {
        case Type::heading: j["type"] = "heading"; j["level"] = level; j["text"] = text; j["id"] = id; break;
        case Type::paragraph: j["type"] = "paragraph"; j["text"] = text; break;
        case Type::list: j["type"] = "list"; j["ordered"] = ordered; j["items"] = qm::core::toJson(items); break;
        case Type::code: j["type"] = "code"; j["lang"] = lang; j["text"] = text; break;
        case Type::table: j["type"] = "table"; j["header"] = qm::core::toJson(header); j["rows"] = qm::core::toJson(rows); break;
        }
        return j;
    }
    friend bool operator==(const DocBlock&, const DocBlock&) = default;
};

// The markdown and the blocks are stored and sent separately. Nothing here derives one from the
// other, so code that changes one has to update the other.
struct ReferenceTopic {
    std::string id;
    std::string title;
    std::string markdown;
    std::vector<DocBlock> blocks;

    static ReferenceTopic fromJson(const JsonIn& in) {
        auto o = in.object();
        ReferenceTopic t;
        t.id = o.required<std::string>("id");
        t.title = o.required<std::string>("title");
        t.markdown = o.required<std::string>("markdown");
        t.blocks = o.required<std::vector<DocBlock>>("blocks");
        return t;
    }
    // "id", "title", "markdown", "blocks"
    Json toJson() const {
        Json j = Json::object();
        j["id"] = id;
        j["title"] = title;
        j["markdown"] = markdown;
        j["blocks"] = qm::core::toJson(blocks);
        return j;
    }
    friend bool operator==(const ReferenceTopic&, const ReferenceTopic&) = default;
};

// Wraps the topics in an object under "topics", so the JSON form is never a bare array.
struct ReferenceResult {
    std::vector<ReferenceTopic> topics;

    static ReferenceResult fromJson(const JsonIn& in) {
        auto o = in.object();
        return ReferenceResult{o.required<std::vector<ReferenceTopic>>("topics")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["topics"] = qm::core::toJson(topics);
        return j;
    }
    friend bool operator==(const ReferenceResult&, const ReferenceResult&) = default;
};

}  // namespace qm::core
