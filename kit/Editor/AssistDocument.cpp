#include "kit/Editor/AssistDocument.h"

#include <QChar>
#include <algorithm>
#include <atomic>


namespace qm::kit {

namespace {

// UTF-8 bytes of the units [from, to) of a text as QString::toStdString writes them: a surrogate
// pair counts 4, a lone surrogate what the encoder puts in its place.
int64_t utf8Bytes(const QString& text, qsizetype from, qsizetype to) {
    static const int64_t lone = QString(QChar(char16_t(0xD800))).toStdString().size();
    const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
    int64_t bytes = 0;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) bytes += 1;
        else if (c < 0x800) bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < to && QChar::isLowSurrogate(u[i + 1])) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) bytes += lone;
        else bytes += 3;
    }
    return bytes;
}

}  // namespace

AssistDocument::AssistDocument() {
    static std::atomic<uint64_t> made{0};
    id_ = "editor-" + std::to_string(++made);
}

core::PlaceParams AssistDocument::place(const QString& text, qsizetype caret) {
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    if (caret > 0 && caret < text.size() && text[caret].isLowSurrogate() && text[caret - 1].isHighSurrogate()) --caret;
    core::PlaceParams p;
    p.document = id_;
    p.version = nextVersion_++;
    if (!heldVersion_) {
        p.source = text.toStdString();
        p.offset = utf8Bytes(text, 0, caret);
        return p;
    }
    // The changed middle: what lies between the common start and the common end of both texts,
    // never cutting a surrogate pair.
    const QString& old = heldText_;
    const char16_t* a = reinterpret_cast<const char16_t*>(old.utf16());
    const char16_t* b = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype shorter = std::min(old.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
    if (prefix > 0 && QChar::isHighSurrogate(a[prefix - 1])) --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && a[old.size() - 1 - suffix] == b[text.size() - 1 - suffix]) ++suffix;
    if (suffix > 0 && QChar::isLowSurrogate(a[old.size() - suffix])) --suffix;
    const int64_t start = utf8Bytes(old, 0, prefix);
    core::PlaceEdit edit;
    edit.base = *heldVersion_;
    edit.start = start;
    edit.end = start + utf8Bytes(old, prefix, old.size() - suffix);
    edit.text = text.mid(prefix, text.size() - suffix - prefix).toStdString();
    p.edit = std::move(edit);
    // The caret's offset: the common start is the same bytes in both texts.
    p.offset = caret >= prefix ? start + utf8Bytes(text, prefix, caret) : utf8Bytes(text, 0, caret);
    return p;
}

void AssistDocument::held(const core::PlaceParams& place, const QString& text) {
    if (place.document != id_ || !place.version) return;
    if (heldVersion_ && *heldVersion_ >= *place.version) return;  // an older answer came late
    heldVersion_ = place.version;
    heldText_ = text;
}

void AssistDocument::lost() {
    heldVersion_.reset();
    heldText_.clear();
}

std::optional<int64_t> AssistDocument::heldVersion() const { return heldVersion_; }

}  // namespace qm::kit
