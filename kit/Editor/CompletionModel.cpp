/*
 * Decides how a completion list opens, narrows, moves its highlight and is accepted, without
 * touching an editor or the engine. An answer passes through the test for showing it, then becomes
 * a list whose range is in UTF-16 units of the text it was asked about. Until the next answer,
 * that list is filtered against the current text and caret. The filtered result holds indices into
 * the full item list, and the highlight functions take and return those same indices, so they must
 * not be read as row numbers.
 */
#include "kit/Editor/CompletionModel.h"

#include <algorithm>

#include "kit/Editor/SourceText.h"

namespace qm::kit::CompletionModel {

namespace {

// Only ASCII counts as part of a name: a typed "é" ends a word and does not ask for completions.
bool isWordUnit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

}  // namespace

bool triggers(const QString& inserted) {
    if (inserted.size() != 1) return false;
    const QChar c = inserted[0];
    // "(" and the double quote also satisfy endsWord, so a caller that tests both can close one
    // list and ask for another.
    return isWordUnit(c) || c == QLatin1Char('(') || c == QLatin1Char('"');
}

bool endsWord(const QString& inserted) { return inserted.size() == 1 && !isWordUnit(inserted[0]); }

bool keepsOpen(const ShownList& list, qsizetype caret) {
    return caret >= list.replace.location && caret <= list.replace.location + reach;
}

bool shows(const core::ScriptCompletion& answer, bool explicitRequest, bool wasShown) {
    if (answer.items.empty()) return false;
    if (explicitRequest || wasShown || !answer.prefix.empty()) return true;
    using K = core::CompletionKind;
    // An unprompted answer with no prefix must consist wholly of these kinds; a single function or
    // statement among them rejects it.
    for (const auto& item : answer.items)
        if (item.kind != K::ticker && item.kind != K::index && item.kind != K::sector && item.kind != K::industry &&
            item.kind != K::userSeries)
            return false;
    return true;
}

ShownList make(core::ScriptCompletion answer, const QString& text, const std::optional<ShownList>& before) {
    ShownList list;
    const qsizetype start = SourceText::utf16Offset(answer.replace.start, text);
    // A reversed range becomes an empty one at its start, which keeps the length from going
    // negative.
    const qsizetype end = SourceText::utf16Offset(std::max(answer.replace.end, answer.replace.start), text);
    list.replace = {start, end - start};
    list.text = text;
    list.selected = 0;
    if (before && before->selected >= 0 && before->selected < int64_t(before->completion.items.size())) {
        const auto& kept = before->completion.items[size_t(before->selected)];
        // Looks for the same item, not the same index, since the new answer may order its items
        // differently: an item kept from index 2 may now be found at 0. When it is gone, the first
        // item is selected and the moved mark stays false.
        for (size_t i = 0; i < answer.items.size(); ++i)
            if (answer.items[i] == kept) {
                list.selected = int64_t(i);
                list.highlightMoved = before->highlightMoved;
                break;
            }
    }
    // Moved only now, because the search above still reads the answer's items.
    list.completion = std::move(answer);
    return list;
}

int64_t moved(const ShownList& list, const std::vector<int64_t>& shown, int step) {
    const int64_t count = int64_t(shown.size());
    if (count == 0) return list.selected;
    const auto at = std::find(shown.begin(), shown.end(), list.selected);
    // From an item no longer shown, Down goes to the first and Up to the last.
    if (at == shown.end()) return step > 0 ? shown.front() : shown.back();
    const int64_t i = int64_t(at - shown.begin());
    // The remainder of a negative number is negative in C++, hence the added count: Up from row 0
    // of 5 gives (-1 + 5) % 5 = 4, the last row.
    return shown[size_t(((i + step) % count + count) % count)];
}

int64_t highlighted(const ShownList& list, const std::vector<int64_t>& shown) {
    if (shown.empty()) return -1;
    return std::find(shown.begin(), shown.end(), list.selected) != shown.end() ? list.selected : shown.front();
}

std::vector<int64_t> narrowed(const ShownList& list, const QString& text, qsizetype caret) {
    std::vector<int64_t> out;
    const qsizetype start = list.replace.location;
    // A caret at or before the start, or beyond the text, leaves this empty, and then every item
    // passes.
    const QString typed = caret > start && caret <= text.size() ? text.mid(start, caret - start) : QString();
    for (size_t i = 0; i < list.completion.items.size(); ++i)
        if (typed.isEmpty() ||
            QString::fromStdString(list.completion.items[i].label).startsWith(typed, Qt::CaseInsensitive))
            out.push_back(int64_t(i));
    return out;
}

TextRange acceptRange(const ShownList& list, const QString& text, qsizetype caret) {
    if (text == list.text) return list.replace;
    // Starting no earlier than the range keeps the length at zero or more. With "su" at {4, 2} and
    // "m" typed since, the caret is 7 and the result is {4, 3}, so the whole "sum" is replaced.
    qsizetype end = std::max(caret, list.replace.location);
    while (end < text.size() && isWordUnit(text[end])) ++end;
    return {list.replace.location, end - list.replace.location};
}

// Walks back over closing characters until another one stops it: "sum(" gives "(", and a quoted
// name followed by a space gives the quote and the space.
QString typedOverTail(const QString& insert) {
    qsizetype start = insert.size();
    while (start > 0) {
        const QChar c = insert[start - 1];
        if (c != QLatin1Char('(') && c != QLatin1Char('"') && c != QLatin1Char(' ')) break;
        --start;
    }
    return insert.mid(start);
}

}  // namespace qm::kit::CompletionModel
