/*
 * Lists what became of a run's entry candidates, loading them only when the widget is first shown.
 * A show event or a later change of data leads to start(), which hands the run folder to the
 * loader; the loader's changed signal then leads to present(), which rebuilds the content from the
 * loader's state. A run folder with neither a script nor a portfolio mark gets a fixed text and
 * never loads.
 */
#include "app/Orders/CandidatesSection.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Orders/ChoicesCloseView.h"
#include "app/Results/ResultSection.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/FolderMark.h"
#include "kit/Results/ChoicesLoad.h"

namespace qm::app {

CandidatesSection::CandidatesSection(kit::EngineClient& engine, std::filesystem::path run,
                                     std::optional<std::string> data, QWidget* parent)
    : QWidget(parent), engine_(engine), run_(std::move(run)), data_(std::move(data)), load_(new kit::ChoicesLoad(this)) {
    // Must be set before present() is called below, which picks its text by it.
    madeFromSignals_ = !kit::holds(run_, kit::FolderMark::script) && !kit::holds(run_, kit::FolderMark::portfolio);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(resultSection(QString::fromUtf8(title),
                                   QStringLiteral("Every security the strategy could have entered, best ranked first, "
                                                  "and what became of each. The run is simulated again to list them."),
                                   nullptr, body, palette()));
    connect(load_, &kit::ChoicesLoad::changed, this, [this] {
        present();
        // Emitted after present(), so listeners find the new views in place, and not while the
        // load has neither result nor failure.
        if (load_->choices() || load_->failure()) emit shown();
    });
    present();
}

void CandidatesSection::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!started_) start();
}

void CandidatesSection::setData(std::optional<std::string> data) {
    // An equal value must not repeat the simulation; before the first show a new one is only
    // stored.
    if (data == data_) return;
    data_ = std::move(data);
    if (started_) start();
}

void CandidatesSection::start() {
    started_ = true;
    if (madeFromSignals_) return;
    ++loads_;
    load_->load(run_, core::ChoicesPick::last(), engine_);
}

bool CandidatesSection::loading() const {
    // Also true before the first show, when nothing has been started yet.
    return !madeFromSignals_ && !load_->choices() && !load_->failure();
}

void CandidatesSection::present() {
    if (content_) {
        // deleteLater() waits for the event loop, so without hiding, old and new content would
        // briefly share the layout.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    body_->addWidget(content_);
    const QPalette pal = palette();
    auto secondary = [&](const QString& text) {
        col->addWidget(resultLabel(text, Fonts::style(TextStyle::callout), Palette::secondary(pal)));
    };
    if (madeFromSignals_) {
        secondary(QString::fromUtf8(signalsText));
    } else if (const auto& c = load_->choices()) {
        if (c->closes.empty()) secondary(QString::fromUtf8(noneText));
        for (const auto& close : c->closes) col->addWidget(new ChoicesCloseView(close, c->strategies, false, content_));
    } else if (const auto& f = load_->failure()) {
        secondary(QString::fromStdString(*f));
    } else {
        auto* busy = new QProgressBar(content_);
        // An empty range makes Qt show a busy indicator without a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setMaximumWidth(120);
        busy->setMaximumHeight(8);
        col->addWidget(busy, 0, Qt::AlignLeft);
    }
}

}  // namespace qm::app
