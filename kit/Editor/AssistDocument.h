#pragma once
// One editor's script as the engine holds it for completions and script info. The first request
// sends the whole text under the document's id; once an answer shows that the engine holds a
// version, later requests send only the difference from it (a few bytes for a keystroke instead of
// the whole script), numbered as the next version. Requests run at once in the engine, so the
// base is always a version whose answer came back, never one still on its way.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "core/messages/params/PlaceParams.h"

namespace qm::kit {

class AssistDocument {
public:
    AssistDocument();

    const std::string& id() const { return id_; }
    // The params that ask about `text` at the UTF-16 offset `caret`.
    core::PlaceParams place(const QString& text, qsizetype caret);
    // An answer came to a request made with `place` about `text`: the engine holds its version.
    void held(const core::PlaceParams& place, const QString& text);
    // The engine no longer holds the version an edit named (it was restarted, or let it go): the
    // next request sends the whole text.
    void lost();
    // The version the next edit is made against, if any.
    std::optional<int64_t> heldVersion() const;

private:
    std::string id_;
    int64_t nextVersion_ = 1;
    std::optional<int64_t> heldVersion_;
    QString heldText_;
};

}  // namespace qm::kit
