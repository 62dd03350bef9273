#pragma once
// Marks that make texts from elsewhere read right in a view: the engine's `word` quoting turned into
// typographic quotation marks, and a user's own name (a script, a portfolio, a folder) fenced off so
// that its writing direction can't reorder the text around it.
#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace qm::kit {

struct TextMarks {
    // Each pair of backticks around a word becomes “ and ” ("unknown name `smaa`" reads
    // "unknown name “smaa”"); a lone backtick is left as it is.
    static std::string quoted(std::string_view text);
    static QString quoted(const QString& text);

    // A name the user gave, between FIRST STRONG ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE
    // (U+2069), so its direction follows its own first strong letter and can't reorder the text
    // around it; the explicit embeddings, overrides and isolates it holds (U+202A–U+202E,
    // U+2066–U+2069) are left out, so that its letters show in the order they were typed. Empty
    // text stays empty.
    static std::string isolated(std::string_view name);
    static QString isolated(const QString& name);
    // The text as assistive technology is given it: the isolates that `isolated` puts around
    // names (U+2066–U+2069) left out, so a name read or matched is the text a person sees.
    static QString plain(const QString& text);

    // A sentence cut short to `room` (as `width` measures a text) in whole words: the words that fit,
    // then an ellipsis; a comma, semicolon, colon, middle dot or dash the cut falls after is left out
    // with the space ("Click a day for its holdings…", never "…its h…"; "Mar 6, 2018 – Aug 12, 2022…",
    // never "… · 1,1…"); a figure keeps the word after it that it counts ("61 days" goes whole). The
    // text itself when it fits; empty when not even its first word and the ellipsis fit.
    static QString cutInWords(const QString& text, int room, const std::function<int(const QString&)>& width);
};

}  // namespace qm::kit
