/*
 * Runs a search box that turns typed text into filter tokens, shown as removable chips before the
 * field. The shared view state owns the text and the tokens: edits are written to it, and its
 * change signal brings the field and chips up to date. While the user types, a floating list
 * offers filters from a function given by the owner. An event filter on the line edit handles the
 * keys, so the keyboard stays in the field throughout.
 */
#include "app/History/RunSearchField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace qm::app {

RunSearchField::RunSearchField(kit::RunsViewState& view, Suggest suggest, QWidget* parent)
    : QWidget(parent), view_(view), suggest_(std::move(suggest)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(3);
    row->addLayout(chips_);
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText("Search Runs");
    edit_->setAccessibleName("Search Runs");
    edit_->setClearButtonEnabled(true);
    edit_->setMinimumWidth(180);
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    list_ = new QListWidget(this);
    // A tooltip window without focus floats above the pane and leaves the keyboard with the line
    // edit; taking focus would trigger the focus-out rule that hides it.
    list_->setWindowFlags(Qt::ToolTip);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->hide();
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    // textEdited fires for the user's edits but not for setText, so text coming from the view
    // state does not open suggestions or get written back.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        view_.setSearchText(text.toStdString());
        refreshSuggestions();
    });
    connect(&view_, &kit::RunsViewState::searchChanged, this, [this] {
        // Setting equal text would still move the cursor to the end, which would disturb typing in
        // the middle of a word.
        if (edit_->text().toStdString() != view_.searchText()) edit_->setText(QString::fromStdString(view_.searchText()));
        refreshChips();
    });
    edit_->setText(QString::fromStdString(view_.searchText()));
    refreshChips();
}

void RunSearchField::refreshChips() {
    // takeAt hands over the layout item but not its widget, so both are deleted here.
    while (auto* item = chips_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto tokens = view_.searchTokens();
    for (size_t i = 0; i < tokens.size(); ++i) {
        auto* chip = new QToolButton(this);
        chip->setText(QString::fromStdString(tokens[i].label()) + QStringLiteral("  \u00d7"));
        chip->setToolTip("Remove this search token");
        chip->setAutoRaise(false);
        chip->setStyleSheet("QToolButton { border-radius: 8px; padding: 1px 6px; }");
        connect(chip, &QToolButton::clicked, this, [this, i] {
            auto rest = view_.searchTokens();
            if (i < rest.size()) rest.erase(rest.begin() + std::ptrdiff_t(i));
            view_.setSearchTokens(rest);
        });
        chips_->addWidget(chip);
    }
}

void RunSearchField::refreshSuggestions() {
    // shown_ runs parallel to the list's rows, and choose() relies on that. Without a suggest
    // function there is nothing to offer.
    shown_ = suggest_ ? suggest_(edit_->text().toStdString()) : std::vector<kit::RunFilter>{};
    list_->clear();
    for (const auto& s : shown_) {
        QString text = QString::fromStdString(s.label());
        list_->addItem(text);
    }
    if (shown_.empty() || !isVisible()) {
        list_->hide();
        return;
    }
    // The first suggestion is selected at once, so Return accepts it without an arrow key.
    list_->setCurrentRow(0);
    const QPoint at = edit_->mapToGlobal(QPoint(0, edit_->height()));
    // Shows at most eight rows of 22 plus 6 for the edges: 3 suggestions give 72, 20 give 182 and
    // scroll.
    list_->setGeometry(at.x(), at.y(), std::max(edit_->width(), 240), std::min(8, int(shown_.size())) * 22 + 6);
    list_->show();
}

// Adds the suggestion to the existing tokens and drops the typed text it replaces. The range check
// also covers -1, the list's answer when no row is current.
void RunSearchField::choose(int row) {
    if (row < 0 || size_t(row) >= shown_.size()) return;
    auto tokens = view_.searchTokens();
    tokens.push_back(shown_[size_t(row)]);
    view_.setSearchTokens(tokens);
    view_.setSearchText({});
    edit_->clear();
    shown_.clear();
    list_->hide();
}

// Returning true keeps a key from the line edit; anything not handled goes on to it as usual.
bool RunSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool open = list_->isVisible() && list_->count() > 0;
        if (open && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // Stops at the ends instead of wrapping: with 5 rows, Down on row 4 stays there.
            list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, list_->count() - 1));
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (open) {
                choose(list_->currentRow());
            } else if (!edit_->text().trimmed().isEmpty()) {
                const std::string typed = edit_->text().trimmed().toStdString();
                auto tokens = view_.searchTokens();
                // Text that reads as a token becomes that filter; anything else becomes a plain
                // word search.
                tokens.push_back(kit::RunFilter::token(typed).value_or(kit::RunFilter::words(typed)));
                view_.setSearchTokens(tokens);
                view_.setSearchText({});
                edit_->clear();
            }
            // Return is consumed even when the field is empty, so it does not reach the widgets
            // around it.
            return true;
        }
        // Escape closes the suggestions; with none shown it clears what was typed.
        if (key->key() == Qt::Key_Escape && open) {
            list_->hide();
            return true;
        }
        if (key->key() == Qt::Key_Escape && !edit_->text().isEmpty()) {
            edit_->clear();
            view_.setSearchText({});
            list_->hide();
            return true;
        }
        // Backspace removes the last token only where it has no text to delete: at the very start
        // with nothing selected.
        if (key->key() == Qt::Key_Backspace && edit_->cursorPosition() == 0 && !edit_->hasSelectedText() &&
            !view_.searchTokens().empty()) {
            auto tokens = view_.searchTokens();
            tokens.pop_back();
            view_.setSearchTokens(tokens);
            return true;
        }
    }
    // Not consumed, because the line edit needs the focus change as well.
    if (watched == edit_ && event->type() == QEvent::FocusOut) list_->hide();
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::app
