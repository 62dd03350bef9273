#pragma once
// The four kinds of a callout or notice bar, each with its symbol and the word a screen reader
// speaks for it.
namespace qm::kit {

enum class NoticeKind { info, warning, error, success };

struct NoticeLook {
    const char* symbol;  // the symbol's name ("info.circle.fill")
    const char* label;   // "Note", "Warning", "Error", "Done"

    static NoticeLook of(NoticeKind kind) {
        switch (kind) {
        case NoticeKind::info: return {"info.circle.fill", "Note"};
        case NoticeKind::warning: return {"exclamationmark.triangle.fill", "Warning"};
        case NoticeKind::error: return {"xmark.octagon.fill", "Error"};
        case NoticeKind::success: return {"checkmark.circle.fill", "Done"};
        }
        return {"info.circle.fill", "Note"};
    }
};

}  // namespace qm::kit
