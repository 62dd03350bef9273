#pragma once
// The column of line numbers left of the script text: the caret's line in the current-line colour,
// lines with a problem in the error or warning colour (an error wins), a wrapped line numbered
// once. Its width fits the number of lines, at least three digits.
#include <QWidget>
#include <map>

#include "core/messages/Severity.h"

namespace qm::app {

class ScriptTextView;

class LineNumberRuler : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberRuler(ScriptTextView* view);

    int requiredThickness() const;
    void setMarks(std::map<int64_t, core::Severity> marks);  // zero-based line → severity
    const std::map<int64_t, core::Severity>& marks() const { return marks_; }
    QSize sizeHint() const override { return {requiredThickness(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScriptTextView* view_;
    std::map<int64_t, core::Severity> marks_;
};

}  // namespace qm::app
