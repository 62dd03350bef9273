/*
 * Turns an editor request into the script text it concerns and remembers that text by document and
 * version, so that a later request can carry just an edit. A whole source is stored if it names a
 * document; an edit is checked, spliced into a held version and stored as a new one. The mutex
 * covers the list work but not the building of text, since stored texts are immutable and shared.
 */
#include "engine/lang/AssistDocuments.h"

#include <algorithm>

#include "engine/serve/ServeError.h"

namespace qm::engine::lang {

namespace {

bool cutsCharacter(const std::string& text, int64_t at) {
    // UTF-8 continuation bytes look like 10xxxxxx: in "é" (C3 A9) offset 1 cuts, 0 and 2 do not.
    // The caller must rule out negative offsets first.
    return at < static_cast<int64_t>(text.size()) && (static_cast<unsigned char>(text[size_t(at)]) & 0xC0) == 0x80;
}

}  // namespace

std::shared_ptr<const std::string> AssistDocuments::textOf(const core::PlaceParams& params) {
    if (!params.edit) {
        auto text = std::make_shared<const std::string>(params.source);
        if (params.document) keep(*params.document, params.version.value_or(0), text);
        return text;
    }
    const core::PlaceEdit& edit = *params.edit;
    const std::string id = params.document.value_or("");
    std::shared_ptr<const std::string> base;
    {
        std::lock_guard lock(mutex_);
        auto doc = std::find_if(documents_.begin(), documents_.end(), [&](const Document& d) { return d.id == id; });
        if (doc != documents_.end()) {
            // Copying the pointer keeps the base alive after the unlock, even if another thread's
            // keep() drops that version.
            for (const auto& v : doc->versions)
                if (v.number == edit.base) base = v.text;
            documents_.splice(documents_.begin(), documents_, doc);
        }
    }
    if (!base)
        throw ServeError(core::EngineErrorCode::notFound, "The engine no longer holds version " + std::to_string(edit.base) +
                                                              " of the document \u201c" + id + "\u201d; send its whole text.");
    const int64_t size = static_cast<int64_t>(base->size());
    // An empty range is an insertion, and one at the text's size appends.
    if (edit.start < 0 || edit.end < edit.start || edit.end > size)
        throw ServeError(core::EngineErrorCode::badRequest, "The edit from byte " + std::to_string(edit.start) + " to " +
                                                                std::to_string(edit.end) + " lies outside the document, which has " +
                                                                std::to_string(size) + " bytes.");
    if (cutsCharacter(*base, edit.start) || cutsCharacter(*base, edit.end))
        throw ServeError(core::EngineErrorCode::badRequest, "The edit from byte " + std::to_string(edit.start) + " to " +
                                                                std::to_string(edit.end) + " cuts a character in two.");
    std::string next;
    // Replacing bytes 3 to 5 of 10 with 4 new ones needs 10 - 2 + 4 = 12.
    next.reserve(base->size() - size_t(edit.end - edit.start) + edit.text.size());
    next.append(*base, 0, size_t(edit.start));
    next += edit.text;
    next.append(*base, size_t(edit.end));
    auto text = std::make_shared<const std::string>(std::move(next));
    keep(id, params.version.value_or(edit.base + 1), text);
    return text;
}

void AssistDocuments::keep(const std::string& id, int64_t version, std::shared_ptr<const std::string> text) {
    std::lock_guard lock(mutex_);
    auto doc = std::find_if(documents_.begin(), documents_.end(), [&](const Document& d) { return d.id == id; });
    if (doc == documents_.end()) {
        documents_.push_front(Document{id, {}});
        doc = documents_.begin();
    } else {
        documents_.splice(documents_.begin(), documents_, doc);
    }
    auto& versions = doc->versions;
    // A resent number replaces its old text, so a lookup finds at most one match.
    versions.remove_if([&](const Version& v) { return v.number == version; });
    // Order is by arrival, not number; trimming from the back spares this entry.
    versions.push_front(Version{version, std::move(text)});
    while (versions.size() > versionsKept) versions.pop_back();
    while (documents_.size() > documentsKept) documents_.pop_back();
}

}  // namespace qm::engine::lang
