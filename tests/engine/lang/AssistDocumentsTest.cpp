// Completions and script info asked about a named document: the whole text once, then edits of
// versions the engine holds, answered exactly as the whole text would be.
#include <gtest/gtest.h>

#include "engine/lang/AssistDocuments.h"
#include "engine/lang/LangMethods.h"
#include "engine/serve/ServeError.h"

using namespace qm::engine;
using qm::core::Json;
using qm::core::JsonIn;

namespace {

// Calls the language methods' handlers directly by name, with no server in between. The registry
// and engine state live as long as the object, so a version sent in one call can be edited in the
// next, and each test makes its own Lang to start with no documents.
class Lang {
public:
    Lang() { registerLangMethods(registry_); }
    // The method name must be a registered one, because the lookup's result is used without a
    // check.
    Json call(const std::string& method, const Json& params) {
        const MethodInfo* info = registry_.find(method);
        RequestContext context("1", method, cancel_, nullptr, state_);
        return info->handler(JsonIn(params, {"params"}), context);
    }
    // Sends the text with no document name or version. Its answer is the yardstick the edited
    // documents are compared with.
    Json whole(const std::string& method, const std::string& source, int64_t offset) {
        return call(method, Json{{"source", source}, {"offset", offset}});
    }
    // Sends the whole text under a name and version, which gives later edits a base to start from.
    Json open(const std::string& method, const std::string& doc, int64_t version, const std::string& source, int64_t offset) {
        return call(method, Json{{"source", source}, {"offset", offset}, {"document", doc}, {"version", version}});
    }
    // Sends no source, only the replacement of bytes start to end of version `base`, which makes
    // `version`. The offset counts in the text after the edit, not in the base.
    Json edit(const std::string& method, const std::string& doc, int64_t base, int64_t version, int64_t start, int64_t end,
              const std::string& text, int64_t offset) {
        return call(method, Json{{"offset", offset},
                                 {"document", doc},
                                 {"version", version},
                                 {"edit", Json{{"base", base}, {"start", start}, {"end", end}, {"text", text}}}});
    }
    // The failure's code, or "" when the request was answered.
    std::string failure(const std::function<void()>& request) {
        // Only a ServeError is turned into its code; any other exception leaves the helper and
        // fails the test.
        try {
            request();
        } catch (const ServeError& e) {
            return e.code().rawValue;
        }
        return "";
    }

private:
    MethodRegistry registry_;
    EngineState state_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

// Offsets are in bytes, and each accented letter takes two in UTF-8, so after the name byte
// positions run two ahead of character positions.
const std::string kAccentedScript =
    "strategy \"D\u00e9j\u00e0\" {\n  universe all\n  trend = sma(close, 50)\n  enter long when trend > close\n"
    "  exit when close < trend\n  size 5%\n}\n";

}  // namespace

// Runs a chain of edits on a held document and, after each one, asks the same question with the
// full text; the two answers must be equal.
TEST(AssistDocuments, EditsOfAHeldVersionAnswerAsTheWholeTextWould) {
    Lang lang;
    struct Step {
        std::string what;
        int64_t start, end;
        std::string text;
    };
    const size_t trend = kAccentedScript.find("trend >");
    const size_t name = kAccentedScript.find("\u00e9");
    // The steps build on one another, though their positions come from the first text. The typed
    // "x" turns `trend` into the six bytes `trxend`, which is why the next step removes six. The
    // name lies before these places, so its position still holds when its turn comes.
    const std::vector<Step> steps{
        {"a letter typed inside a name", int64_t(trend) + 2, int64_t(trend) + 2, "x"},
        {"a word removed", int64_t(trend), int64_t(trend) + 6, ""},
        {"a call typed", int64_t(trend), int64_t(trend), "rsi(cl"},
        {"a letter before a two-byte one replaced by three bytes", int64_t(name), int64_t(name) + 2, "\u20ac"},
        {"text at the very end", int64_t(kAccentedScript.size()), int64_t(kAccentedScript.size()), "// note"},
        {"everything replaced", 0, -1, "strategy \"N\" {\n  universe all\n  x = hig"},
    };
    for (const char* method : {"script.complete", "script.info"}) {
        SCOPED_TRACE(method);
        std::string text = kAccentedScript;
        // The second method sends the whole text again as version 1, so its chain doesn't depend
        // on the first method's edits.
        lang.open(method, "long.qlm", 1, text, 0);
        int64_t version = 1;
        for (const auto& s : steps) {
            SCOPED_TRACE(s.what);
            // An end of -1 stands for the current length, which isn't known when the steps are
            // listed.
            const int64_t end = s.end < 0 ? int64_t(text.size()) : s.end;
            // The test makes the same replacement itself, so the expected text owes nothing to the
            // engine's own editing.
            std::string next = text.substr(0, size_t(s.start)) + s.text + text.substr(size_t(end));
            // The caret sits right after the inserted text, as it would after typing; for a
            // removal that is the start of the gap.
            const int64_t caret = s.start + int64_t(s.text.size());
            const Json answer = lang.edit(method, "long.qlm", version, version + 1, s.start, end, s.text, caret);
            EXPECT_EQ(answer, lang.whole(method, next, caret));
            text = std::move(next);
            ++version;
        }
        // The last answer did not come from an empty text.
        EXPECT_FALSE(lang.whole(method, text, int64_t(text.size())).empty());
    }
    // A completion in a name of the edited text offers what the whole text offers, not nothing.
    const std::string typed = kAccentedScript.substr(0, kAccentedScript.find("trend >")) + "tre";
    // The held text ends in `tre`; the edit adds `n` and asks at the end of `tren`, where the
    // binding `trend` should come first.
    lang.open("script.complete", "short.qlm", 1, typed, 0);
    const Json items = lang.edit("script.complete", "short.qlm", 1, 2, int64_t(typed.size()), int64_t(typed.size()), "n",
                                 int64_t(typed.size()) + 1)["items"];
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0]["label"], "trend");
}

// Covers the ways a base version can be missing, and the limits on versions per document and on
// documents, using the engine's own constants so the test follows when they change.
TEST(AssistDocuments, AnEditOfAVersionNoLongerHeldAsksForTheWholeText) {
    Lang lang;
    const auto m = "script.complete";
    // Never sent, another document's, and one sent but pushed out by newer ones.
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "a.qlm", 1, 2, 0, 0, "x", 1); }), "NOT_FOUND");
    lang.open(m, "a.qlm", 1, kAccentedScript, 0);
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "b.qlm", 1, 2, 0, 0, "x", 1); }), "NOT_FOUND");
    // Makes versions 2 up to the limit plus one. With version 1 that is one more than is kept, so
    // version 1 has to go.
    for (int64_t v = 2; v <= int64_t(lang::AssistDocuments::versionsKept) + 1; ++v)
        lang.edit(m, "a.qlm", v - 1, v, 0, 0, " ", 0);
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "a.qlm", 1, 99, 0, 0, "x", 1); }), "NOT_FOUND");
    // A version the engine still holds may be edited after newer ones came (requests run at once).
    const int64_t newest = int64_t(lang::AssistDocuments::versionsKept) + 1;
    // Editing from two versions back must work and must not push out the newest, which is the base
    // of the next edit.
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "a.qlm", newest - 2, 100, 0, 0, "x", 1); }), "");
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "a.qlm", newest, 101, 0, 0, "x", 1); }), "");
    // The least recently used document goes once too many are kept.
    for (size_t i = 0; i < lang::AssistDocuments::documentsKept; ++i) lang.open(m, "other" + std::to_string(i), 1, "x", 0);
    // Version 101 was this document's latest, but as many other documents as are kept have been
    // opened since, so the whole document is gone.
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "a.qlm", 101, 102, 0, 0, "x", 1); }), "NOT_FOUND");
    // One of those later documents is still there, which shows that only the older one was
    // dropped.
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "other5", 1, 2, 0, 1, "y", 1); }), "");
}

TEST(AssistDocuments, AnEditOutsideTheTextOrCuttingACharacterIsRefused) {
    Lang lang;
    const auto m = "script.info";
    lang.open(m, "a.qlm", 1, kAccentedScript, 0);
    const int64_t size = int64_t(kAccentedScript.size());
    // The first byte of a two-byte letter, so e + 1 falls between its two bytes.
    const int64_t e = int64_t(kAccentedScript.find("\u00e9"));
    struct Case {
        int64_t start, end;
        std::string message;
    };
    // The bounds cases are a negative start, an end before the start and an end one byte past the
    // text. The two last cut the accented letter: an insertion in its middle is refused although
    // it removes nothing, and so is a removal that ends there.
    const std::vector<Case> cases{
        {-1, 0, "The edit from byte -1 to 0 lies outside the document, which has " + std::to_string(size) + " bytes."},
        {5, 4, "The edit from byte 5 to 4 lies outside the document, which has " + std::to_string(size) + " bytes."},
        {0, size + 1, "The edit from byte 0 to " + std::to_string(size + 1) + " lies outside the document, which has " +
                          std::to_string(size) + " bytes."},
        {e + 1, e + 1, "The edit from byte " + std::to_string(e + 1) + " to " + std::to_string(e + 1) + " cuts a character in two."},
        {0, e + 1, "The edit from byte 0 to " + std::to_string(e + 1) + " cuts a character in two."},
    };
    for (const auto& c : cases) {
        try {
            lang.edit(m, "a.qlm", 1, 2, c.start, c.end, "x", 0);
            ADD_FAILURE() << c.start << ".." << c.end << " was accepted";
        } catch (const ServeError& error) {
            // Both the code and the full message are compared, so the byte numbers in the message
            // must be those of the request.
            EXPECT_EQ(error.code(), qm::core::EngineErrorCode::badRequest);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // The refused edits left version 1 as it was; the offset is checked against the edited text.
    EXPECT_EQ(lang.edit(m, "a.qlm", 1, 2, 0, 0, "", 3), lang.whole(m, kAccentedScript, 3));
    // The edit leaves two bytes, so offset 3 lies beyond them, although it would have been fine in
    // the base text.
    EXPECT_EQ(lang.failure([&] { lang.edit(m, "a.qlm", 1, 3, 0, size, "ab", 3); }), "BAD_REQUEST");
    // An edit names its document and the version it makes.
    EXPECT_ANY_THROW(lang.call(m, Json{{"offset", 0}, {"edit", Json{{"base", 1}, {"start", 0}, {"end", 0}, {"text", ""}}}}));
}
