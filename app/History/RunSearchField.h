#pragma once
// The runs search for the window's toolbar: committed tokens as removable chips before a text
// field, and a list of suggestions under it (arrows and Return choose; Backspace at the start
// removes the last chip). It edits the runs view's tokens and typed text.
#include <QWidget>
#include <functional>
#include <vector>

#include "kit/History/RunFilter.h"
#include "kit/History/RunsViewState.h"

class QLineEdit;
class QListWidget;
class QHBoxLayout;

namespace qm::app {

class RunSearchField : public QWidget {
    Q_OBJECT
public:
    using Suggest = std::function<std::vector<kit::RunFilter>(const std::string& typed)>;
    RunSearchField(kit::RunsViewState& view, Suggest suggest, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QListWidget* suggestionList() const { return list_; }
    // Puts the suggestion at `row` in the tokens in place of the typed text.
    void choose(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshChips();
    void refreshSuggestions();
    kit::RunsViewState& view_;
    Suggest suggest_;
    QHBoxLayout* chips_;
    QLineEdit* edit_;
    QListWidget* list_;
    std::vector<kit::RunFilter> shown_;
};

}  // namespace qm::app
