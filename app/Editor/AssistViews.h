#pragma once
// What the editor's assist shows in its overlay panels: the completion list (a kind badge, the
// label with the typed prefix in bold and the detail per row, the highlighted item's doc below),
// the call tip (the usage with its active argument in bold), and quick help (title, summary,
// facts, forms, example, problems with Fix, the last run's value, Open in Help). Views only: they
// show the values they are given and report clicks.
#include <QWidget>
#include <functional>
#include <vector>

#include "core/assist/ScriptInfo.h"
#include "kit/Editor/CompletionModel.h"
#include "kit/Editor/SyntaxToken.h"
#include "kit/Editor/QuickHelpController.h"

class QScrollArea;

namespace qm::app {

class CompletionListView : public QWidget {
    Q_OBJECT
public:
    // `items`: the indices of the answer's items to show, in order.
    CompletionListView(const kit::ShownList& list, const std::vector<int64_t>& items,
                       std::function<void(int64_t)> choose, QWidget* parent = nullptr);
    int rowCount() const { return int(rows_.size()); }
    QWidget* row(int row) const { return rows_.at(size_t(row)); }
    QString rowLabel(int row) const;

private:
    std::vector<QWidget*> rows_;
    std::vector<QString> labels_;
};

class CallTipView : public QWidget {
    Q_OBJECT
public:
    explicit CallTipView(const core::CallTip& tip, QWidget* parent = nullptr);
    QString usageHtml() const { return usageHtml_; }

private:
    QString usageHtml_;
};

class QuickHelpView : public QWidget {
    Q_OBJECT
public:
    QuickHelpView(const kit::QuickHelpController::Shown& shown, std::function<void()> openHelp,
                  std::function<bool(const core::Diagnostic&)> canFix, std::function<void(const core::Diagnostic&)> fix,
                  QWidget* parent = nullptr);
};

// The letter and the syntax kind whose colour a completion kind's badge takes.
struct KindBadge {
    QChar letter;
    kit::SyntaxKind color;
};
KindBadge kindBadge(core::CompletionKind kind);

}  // namespace qm::app
