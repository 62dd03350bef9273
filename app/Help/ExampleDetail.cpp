/*
 * Builds the page for one example script and adds that script to the project opened last. The
 * constructor lays out the fixed parts once, while rebuildActions refills the row of actions
 * whenever the open projects change or an attempt to add has ended in a way the row must show.
 * addToTarget starts the adding and hears of it in two ways: a callback records the file name once
 * the script is added, and a future watcher reports a later error or a question waiting in the
 * project's window. The outcomes are kept in added_ and failure_, from which rebuildActions and
 * showFailure draw.
 */
#include "app/Help/ExampleDetail.h"


#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/App/QuillmarApp.h"
#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Editor/EditorStyle.h"
#include "app/Help/DocViews.h"
#include "kit/App/ProjectLink.h"
#ifdef QM_HAS_PROJECT_MODEL
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectScripts.h"
#endif

namespace qm::app {

namespace {

// Changes only WindowText, the role a QLabel draws its text in, and leaves the rest of the label's
// palette alone.
void exampleSecondary(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    label->setPalette(p);
}

}  // namespace

// The example is moved into example_ first, so the texts below must be read from the member and
// not from the parameter.
ExampleDetail::ExampleDetail(QuillmarApp& app, kit::ExampleScript example, QWidget* parent)
    : QWidget(parent), app_(app), example_(std::move(example)) {
    setObjectName(QStringLiteral("exampleDetail"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = new QLabel(example_.title, this);
    title->setFont(Fonts::pageTitle());
    title->setWordWrap(true);
    auto* file = new QLabel(example_.name + QStringLiteral(".qlm"), this);
    QFont mono = EditorStyle::font();
    mono.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
    file->setFont(mono);
    exampleSecondary(file);
    header->addWidget(title);
    header->addWidget(file);
    column_->addLayout(header);

    auto* summary = new QLabel(example_.summary, this);
    summary->setWordWrap(true);
    summary->setTextFormat(Qt::PlainText);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column_->addWidget(summary);

    actions_ = new QHBoxLayout;
    actions_->setSpacing(12);
    column_->addLayout(actions_);
    // Trimmed for display only: addToTarget hands over example_ with its source as it came.
    column_->addWidget(new CodeBlockView(example_.source.trimmed(), true, this));
    column_->addStretch(1);
    rebuildActions();
    connect(&app_.model(), &kit::AppModel::openProjectsChanged, this, &ExampleDetail::rebuildActions);
}

// Empties the row and fills it again from the open projects and added_. Old widgets go through
// deleteLater because a click on the button can lead here while its signal is still being
// delivered. A stretch has no widget, so just its item is deleted.
void ExampleDetail::rebuildActions() {
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Cleared before the early return below, so that with no project open addButton() answers null
    // and changeEvent has no old button to touch.
    add_ = nullptr;
    addedLabel_ = nullptr;
    const auto& open = app_.model().openProjects();
    if (open.empty()) {
        auto* none = new QLabel(QStringLiteral("Open a project to add this example to it."), this);
        none->setObjectName(QStringLiteral("exampleNoProject"));
        exampleSecondary(none);
        actions_->addWidget(none);
        actions_->addStretch(1);
        return;
    }
    // The last open project is the target, as in addToTarget, and the button shows its folder's
    // last part: for a folder /work/Trend it reads Add to “Trend”.
    const std::string folder = open.back()->folder().filename().string();
    add_ = new QPushButton(QStringLiteral("Add to \u201c") + QString::fromStdString(folder) + QStringLiteral("\u201d"), this);
    add_->setIcon(Symbols::icon(QStringLiteral("plus"), add_->palette().color(QPalette::ButtonText), 14));
    add_->setObjectName(QStringLiteral("exampleAdd"));
    connect(add_, &QPushButton::clicked, this, &ExampleDetail::addToTarget);
    actions_->addWidget(add_);
    if (added_) {
        addedLabel_ = new QLabel(QStringLiteral("\u2713 Added as ") + *added_, this);
        addedLabel_->setObjectName(QStringLiteral("exampleAdded"));
        exampleSecondary(addedLabel_);
        actions_->addWidget(addedLabel_);
    }
    actions_->addStretch(1);
}

// Removes the callout shown before and, when failure_ holds a message, puts a new one just above
// the code block. With failure_ empty it simply clears the old message.
void ExampleDetail::showFailure() {
    if (failureCallout_) failureCallout_->deleteLater();
    if (!failure_) return;
    auto* callout = new Callout(Callout::Severity::error, QString(), *failure_, this);
    callout->setObjectName(QStringLiteral("exampleFailure"));
    failureCallout_ = callout;
    column_->insertWidget(column_->indexOf(this->findChild<CodeBlockView*>()), callout);
}

// Clears the last failure, then starts the adding. Errors thrown while starting are caught here;
// those raised later arrive through the future.
void ExampleDetail::addToTarget() {
    failure_.reset();
    showFailure();
    const auto& open = app_.model().openProjects();
    if (open.empty()) return;
#ifdef QM_HAS_PROJECT_MODEL
    auto* link = dynamic_cast<kit::ProjectLink*>(open.back());
    if (!link) {
        failure_ = QStringLiteral("That project isn\u2019t ready yet.");
        showFailure();
        return;
    }
    kit::ProjectModel& model = link->model();
    // Names of indexes or tickers the project's data lacks are fitted in the project window's
    // sheet; the script is noted here once it is added, now or from the sheet.
    QPointer<ExampleDetail> self(this);
    auto noteAdded = [self](const kit::ScriptFile& file) {
        // The sheet can stay open longer than this page lives, so the guarded pointer is checked
        // before the page is touched.
        if (!self) return;
        self->added_ = QString::fromStdString(file.relativePath);
        self->rebuildActions();
    };
    QFuture<kit::ProjectScripts::ExampleAdding> adding;
    try {
        adding = model.scriptActions().addFittedExample(example_, noteAdded);
    } catch (const std::exception& e) {
        failure_ = QString::fromStdString(e.what());
        rebuildActions();
        showFailure();
        return;
    }
    // Copied now, so the callback below can bring the window forward without reaching for the
    // project model.
    const std::filesystem::path folder = model.folder();
    QuillmarApp* app = &app_;
    auto* watcher = new QFutureWatcher<kit::ProjectScripts::ExampleAdding>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder, app] {
        watcher->deleteLater();
        try {
            // result() throws again whatever the adding threw, which is why it is read inside the
            // try.
            const auto outcome = watcher->future().result();
            // The sheet waits in the project's window: bring it forward so it is seen.
            if (outcome.asking()) app->showProject(folder);
        } catch (const std::exception& e) {
            failure_ = QString::fromStdString(e.what());
            showFailure();
        }
    });
    // Set after the connection is made, so that a future already finished is still reported.
    watcher->setFuture(adding);
    return;
#else
    failure_ = QStringLiteral("That project isn\u2019t ready yet.");
#endif
    rebuildActions();
    showFailure();
}

void ExampleDetail::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The button's symbol is drawn in the button's text colour, light or dark.
    if (add_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
        add_->setIcon(Symbols::icon(QStringLiteral("plus"), add_->palette().color(QPalette::ButtonText), 14));
}

}  // namespace qm::app
