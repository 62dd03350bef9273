/*
 * Shows which two runs are compared, their notes, and below that one of three bodies: a failure
 * message, the changes, or a busy bar. setState() stores each new state but calls rebuild() only
 * when a compared field differs; rebuild() discards everything under the title and makes it anew
 * from state_. The notes come from the run library and not from the state, so they sit in a layout
 * of their own that libraryChanged refills without touching the body. Pointers to the replaceable
 * widgets are reset on each rebuild and may be null in between.
 */
#include "app/History/WhatChangedSection.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "app/History/ScriptDiffs.h"
#include "app/History/TradeGroups.h"
#include "kit/Design/Format.h"
#include "kit/History/ChangeWords.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/History/RunsViewState.h"

namespace qm::app {

namespace {

// The run's colour key, as in the rest of the comparison.
QLabel* changedSeriesKey(int slot, QWidget* parent) {
    auto* key = new QLabel(parent);
    key->setObjectName("seriesKey");
    // Twenty pixels a side at a ratio of 2 make a 10 by 10 picture, so the drawing below works in
    // 10 by 10 coordinates and stays sharp on dense screens.
    QPixmap dot(QSize(10, 10) * 2);
    dot.setDevicePixelRatio(2);
    // A new pixmap starts with undefined contents; the corners outside the rounded square would
    // show them.
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::series(slot, parent ? parent->palette() : QPalette()));
    p.drawRoundedRect(QRectF(0, 0, 10, 10), 2.5, 2.5);
    // Finishes the painting before the label takes the pixmap.
    p.end();
    key->setPixmap(dot);
    key->setFixedSize(10, 10);
    return key;
}

// A header cut in the middle to the width it is given.
class ChangedRunHeader : public QLabel {
public:
    // QLabel's own text is whatever fits at the moment, while full_ keeps the whole header. Plain
    // text format shows any markup characters in the header as typed.
    ChangedRunHeader(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(40);
        setTextFormat(Qt::PlainText);
        QLabel::setText(text);
    }
    // Measured from the full text, not the shown one. Otherwise a header once cut would ask only
    // for its cut width and not grow back when room returns.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    const QString& full() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // Cuts from full_ each time, so widening brings letters back. Changing the text here does
        // not alter the width hints, so it does not set the layout off on another round.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
        QLabel::resizeEvent(e);
    }

private:
    QString full_;
};

}  // namespace

FromTo::FromTo(const kit::ComparedRun& first, const kit::ComparedRun& second, QWidget* parent) : QWidget(parent) {
    setObjectName("fromTo");
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(textLabel("From", TextStyle::callout, true, false, this));
    line->addWidget(run(first, first_), 0);
    line->addWidget(textLabel("to", TextStyle::callout, true, false, this));
    line->addWidget(run(second, second_), 0);
    line->addStretch(1);
}

// header is a reference to the caller's pointer, so this fills first_ or second_ while building
// the widget. The short header is shown and the run's label goes into its tooltip.
QWidget* FromTo::run(const kit::ComparedRun& r, QLabel*& header) {
    auto* w = new QWidget(this);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(changedSeriesKey(r.slot, w), 0, Qt::AlignVCenter);
    header = new ChangedRunHeader(QString::fromStdString(r.header), w);
    header->setFont(Fonts::style(TextStyle::callout));
    header->setToolTip(QString::fromStdString(r.label));
    h->addWidget(header, 1);
    return w;
}

// models may be absent: the section then shows no notes and its trades open nothing, but the
// comparison itself is displayed the same way.
WhatChangedSection::WhatChangedSection(std::optional<WhatChangedModels> models, QWidget* parent)
    : QWidget(parent), models_(std::move(models)) {
    setObjectName("whatChanged");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* header = new QWidget(this);
    header_ = new QVBoxLayout(header);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(4);
    auto* title = new QLabel("What Changed", header);
    title->setFont(Fonts::sectionTitle());
    // The title must stay the first item of header_, because rebuild() keeps item 0 and removes
    // all that follow.
    header_->addWidget(title);
    column->addWidget(header);
    body_ = new QWidget(this);
    column->addWidget(body_);
    if (models_)
        connect(&models_->runsView, &kit::RunsViewState::libraryChanged, this, &WhatChangedSection::rebuildNotes);
}

WhatChangedSection::Shown WhatChangedSection::shown() const {
    // No state yet counts as loading, and a failure is looked at only once loading is over.
    if (!state_ || state_->loading()) return Shown::loading;
    return state_->failure ? Shown::failed : Shown::loaded;
}

void WhatChangedSection::setState(const kit::ComparedChanges& state) {
    // Must be worked out before state_ is overwritten. An equal state leaves the widgets alone, so
    // closed groups and a selected trade survive it; a rebuild starts with new ones. With no
    // earlier state this is false, so the first call builds.
    const bool same = state_ && state_->first.entry == state.first.entry && state_->second.entry == state.second.entry &&
                      state_->first.header == state.first.header && state_->second.header == state.second.header &&
                      state_->first.slot == state.first.slot && state_->second.slot == state.second.slot &&
                      state_->changes == state.changes && state_->failure == state.failure;
    state_ = state;
    if (!same) rebuild();
}

QStringList WhatChangedSection::notes() const { return noteTexts_; }

// Returns null without models or without a note. The widget has no parent yet; adding it to the
// notes layout gives it one. It also appends to noteTexts_, so that list must be cleared before a
// new round.
QWidget* WhatChangedSection::noteLine(const kit::ComparedRun& run) {
    if (!models_) return nullptr;
    const auto marks = models_->runsView.library().marks(run.entry.id());
    if (!marks.note) return nullptr;
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(changedSeriesKey(run.slot, w), 0, Qt::AlignTop);
    auto* icon = new QLabel(w);
    icon->setPixmap(Symbols::pixmap("note.text", Palette::secondary(palette()), 13, devicePixelRatioF()));
    icon->setAccessibleName("Note");
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* text = textLabel(QString::fromStdString(*marks.note), TextStyle::callout, false, true, w);
    // Qt would otherwise read a note that looks like HTML as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(text, 1);
    noteTexts_ << text->text();
    return w;
}

void WhatChangedSection::rebuildNotes() {
    // The library can change before the first state has arrived, when there is no notes layout to
    // fill.
    if (!notes_) return;
    // takeAt() hands over the layout item but not its widget, so each of the two is disposed of
    // separately.
    while (QLayoutItem* item = notes_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    noteTexts_.clear();
    if (!state_) return;
    for (const auto* run : {&state_->first, &state_->second})
        if (QWidget* line = noteLine(*run)) notes_->addWidget(line);
}

void WhatChangedSection::rebuild() {
    // The header's from/to line and notes follow the title.
    auto drop = [](QWidget* w) {
        w->hide();
        w->deleteLater();
    };
    // Takes item 1 until only the title is left. After a build there are three items (title,
    // from/to line, notes layout), so the loop runs twice.
    while (header_->count() > 1) {
        QLayoutItem* item = header_->takeAt(1);
        if (item->widget()) drop(item->widget());
        if (item->layout()) {
            // Deleting a layout does not delete the widgets it arranges, so the note lines are
            // dropped one by one. The item deleted below is then the notes layout itself.
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                if (inner->widget()) drop(inner->widget());
                delete inner;
            }
        }
        delete item;
    }
    // The widgets behind these pointers are on their way out; with no state to show, the pointers
    // stay null.
    fromTo_ = nullptr;
    notes_ = nullptr;
    headline_ = nullptr;
    failure_ = nullptr;
    trades_ = nullptr;
    auto* column = static_cast<QVBoxLayout*>(layout());
    QWidget* old = body_;
    body_ = new QWidget(this);
    column->replaceWidget(old, body_);
    drop(old);
    // A widget created under a parent already on screen stays hidden until it is shown.
    body_->show();
    if (!state_) return;

    fromTo_ = new FromTo(state_->first, state_->second, this);
    header_->addWidget(fromTo_);
    // Made anew with each rebuild and filled by rebuildNotes(), which needs notes_ and state_ set.
    // Runs and notes appear even while the trades are still being matched.
    notes_ = new QVBoxLayout;
    notes_->setSpacing(4);
    header_->addLayout(notes_);
    rebuildNotes();

    auto* body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    // A failure wins over changes if both are present; with neither, the busy bar is shown.
    if (state_->failure) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(body_);
        icon->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", Palette::secondary(palette()), 14,
                                        devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        failure_ = textLabel(QString::fromStdString(*state_->failure), TextStyle::body, true, true, body_);
        failure_->setTextFormat(Qt::PlainText);
        failure_->setObjectName("changesFailure");
        row->addWidget(failure_, 1);
        body->addLayout(row);
    } else if (state_->changes) {
        const auto& c = *state_->changes;
        headline_ = new QLabel(QString::fromStdString(kit::ChangeWords::headline(c)), body_);
        headline_->setObjectName("changesHeadline");
        headline_->setTextFormat(Qt::PlainText);
        headline_->setWordWrap(true);
        headline_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->addWidget(headline_);
        body->addWidget(new ScriptDiffs(c.scripts, body_));
        body->addWidget(new SettingDiffs(c.params, c.settings, body_));
        ChangedTrades::Show show;
        // Without models the callback stays empty, which the tables check before calling.
        // Otherwise it holds a pointer to figureLinks, which must outlive the tables.
        if (models_)
            show = [links = &models_->figureLinks](const core::RunChanges::Trade& t, const core::RunChanges::Side& s,
                                                   const kit::RunEntry& e) { links->showOnChart(t, s, e); };
        trades_ = new TradeGroups(*state_, c, show, body_);
        body->addWidget(trades_);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* spinner = new QProgressBar(body_);
        spinner->setObjectName("matchingSpinner");
        // Equal limits of zero turn a Qt progress bar into a moving busy indicator with no
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 8);
        row->addWidget(spinner, 0, Qt::AlignVCenter);
        row->addWidget(textLabel(QString::fromUtf8("Matching the trades\u2026"), TextStyle::body, true, false, body_), 0,
                       Qt::AlignVCenter);
        row->addStretch(1);
        body->addLayout(row);
    }
}

}  // namespace qm::app
