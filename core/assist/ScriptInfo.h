/*
 * Turns the reply about one place in a script into nested values and back. ScriptInfo is the root;
 * reading it reads the help, the call tip and the definition it holds, and these in turn read
 * their lists of facts, rows and arguments. Optional keys are used where a part may be lacking,
 * but once a part is present its required keys must be there too. Ranges, offsets and indexes are
 * taken as sent, without being checked against any text or list.
 */
#pragma once
// The reply to "script.info": the word at a place, its quick help, the enclosing call's tip and
// where the word is defined. Every member is optional; {} is a valid reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/assist/ByteRange.h"
#include "core/json/Json.h"

namespace qm::core {

struct HelpFact {
    std::string label;
    std::string value;

    static HelpFact fromJson(const JsonIn& in) {
        auto o = in.object();
        // The braces fill the members in the order they are declared. Both are strings, so
        // swapping the declarations of label and value would still compile and silently exchange
        // them.
        return HelpFact{o.required<std::string>("label"), o.required<std::string>("value")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["label"] = label;
        j["value"] = value;
        return j;
    }
    friend bool operator==(const HelpFact&, const HelpFact&) = default;
};

struct HelpRow {
    std::string form;
    std::string what;

    static HelpRow fromJson(const JsonIn& in) {
        auto o = in.object();
        // Filled by position as well: form has to stay declared before what.
        return HelpRow{o.required<std::string>("form"), o.required<std::string>("what")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["form"] = form;
        j["what"] = what;
        return j;
    }
    friend bool operator==(const HelpRow&, const HelpRow&) = default;
};

// Help text in parts. The lists facts and rows are required even when there is nothing in them, so
// "no rows" is an empty list and not a missing key; example, heading and anchor are the parts that
// may be left out.
struct QuickHelp {
    std::string kind;
    std::string title;
    std::string summary;
    std::vector<HelpFact> facts;
    std::optional<std::string> example;
    std::vector<HelpRow> rows;
    std::optional<std::string> heading;
    std::optional<std::string> anchor;

    static QuickHelp fromJson(const JsonIn& in) {
        auto o = in.object();
        QuickHelp h;
        h.kind = o.required<std::string>("kind");
        h.title = o.required<std::string>("title");
        h.summary = o.required<std::string>("summary");
        h.facts = o.required<std::vector<HelpFact>>("facts");
        h.example = o.optional<std::string>("example");
        h.rows = o.required<std::vector<HelpRow>>("rows");
        h.heading = o.optional<std::string>("heading");
        h.anchor = o.optional<std::string>("anchor");
        return h;
    }
    // "kind", "title", "summary", "facts", "example"?, "rows", "heading"?, "anchor"?
    Json toJson() const {
        Json j = Json::object();
        j["kind"] = kind;
        j["title"] = title;
        j["summary"] = summary;
        // Qualified because the member toJson hides the free function that takes a list.
        j["facts"] = qm::core::toJson(facts);
        putOptional(j, "example", example);
        j["rows"] = qm::core::toJson(rows);
        putOptional(j, "heading", heading);
        putOptional(j, "anchor", anchor);
        return j;
    }
    friend bool operator==(const QuickHelp&, const QuickHelp&) = default;
};

struct CallArgument {
    std::string name;
    std::string accepts;
    int64_t start = 0;  // UTF-8 byte offsets into the tip's usage text
    int64_t end = 0;

    static CallArgument fromJson(const JsonIn& in) {
        auto o = in.object();
        // Again by position, with two pairs of like type: name and accepts, then start and end.
        // Reordering the members means reordering these reads, and the compiler would not notice a
        // mix-up within a pair.
        return CallArgument{o.required<std::string>("name"), o.required<std::string>("accepts"), o.required<int64_t>("start"),
                            o.required<int64_t>("end")};
    }
    Json toJson() const {
        Json j = Json::object();
        j["name"] = name;
        j["accepts"] = accepts;
        j["start"] = start;
        j["end"] = end;
        return j;
    }
    friend bool operator==(const CallArgument&, const CallArgument&) = default;
};

// The shape of a call and the argument being typed. The offsets in args refer to this tip's own
// usage, so a change to usage means working out every start and end again.
struct CallTip {
    std::string usage;
    std::vector<CallArgument> args;
    // Nothing here compares it with the size of args, so code that picks an argument by it has to
    // check the range first. Being signed, it can also hold a negative number for "no argument".
    int64_t active = 0;  // out of range: no argument
    ByteRange open;

    static CallTip fromJson(const JsonIn& in) {
        auto o = in.object();
        CallTip c;
        c.usage = o.required<std::string>("usage");
        c.args = o.required<std::vector<CallArgument>>("args");
        c.active = o.required<int64_t>("active");
        c.open = o.required<ByteRange>("open");
        return c;
    }
    // "usage", "args", "active", "open"
    Json toJson() const {
        Json j = Json::object();
        j["usage"] = usage;
        j["args"] = qm::core::toJson(args);
        j["active"] = active;
        j["open"] = open.toJson();
        return j;
    }
    friend bool operator==(const CallTip&, const CallTip&) = default;
};

// A place given by ranges and a line, by a heading and an anchor, or by any mix of them. No member
// depends on another when read, so a caller has to test each one before using it; a range does not
// promise a line.
struct Definition {
    std::optional<ByteRange> range;
    std::optional<ByteRange> name;
    std::optional<int64_t> line;  // 1-based
    std::optional<std::string> heading;
    std::optional<std::string> anchor;

    static Definition fromJson(const JsonIn& in) {
        auto o = in.object();
        Definition d;
        d.range = o.optional<ByteRange>("range");
        d.name = o.optional<ByteRange>("name");
        d.line = o.optional<int64_t>("line");
        d.heading = o.optional<std::string>("heading");
        d.anchor = o.optional<std::string>("anchor");
        return d;
    }
    Json toJson() const {
        Json j = Json::object();
        putOptional(j, "range", range);
        putOptional(j, "name", name);
        putOptional(j, "line", line);
        putOptional(j, "heading", heading);
        putOptional(j, "anchor", anchor);
        return j;
    }
    friend bool operator==(const Definition&, const Definition&) = default;
};

// Each part stands alone: a reply may hold a call tip without a word, or a word without help.
struct ScriptInfo {
    std::optional<ByteRange> word;
    std::optional<QuickHelp> help;
    std::optional<CallTip> call;
    std::optional<Definition> definition;

    static ScriptInfo fromJson(const JsonIn& in) {
        auto o = in.object();
        ScriptInfo s;
        s.word = o.optional<ByteRange>("word");
        s.help = o.optional<QuickHelp>("help");
        s.call = o.optional<CallTip>("call");
        s.definition = o.optional<Definition>("definition");
        return s;
    }
    // "word"?, "help"?, "call"?, "definition"?
    Json toJson() const {
        Json j = Json::object();
        putOptional(j, "word", word);
        putOptional(j, "help", help);
        putOptional(j, "call", call);
        putOptional(j, "definition", definition);
        return j;
    }
    // Compares the optionals too: a definition that is present with none of its members set is not
    // equal to an absent one.
    friend bool operator==(const ScriptInfo&, const ScriptInfo&) = default;
};

}  // namespace qm::core
