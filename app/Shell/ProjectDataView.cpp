/*
 * Keeps a page in step with the project's data by rebuilding or updating its widgets whenever the
 * models report a relevant change. Signals from the data and contents models pass through
 * projectChanged() to present(), which picks either the empty state or the detail. The detail is
 * built once per lockbox stamp and then only refreshed, while the look-up comes and goes with the
 * open data. A choice from the menu goes to the model through choose(), and the page follows when
 * the model signals back.
 */
#include "app/Shell/ProjectDataView.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Data/DataEntryDetail.h"
#include "app/Data/SecurityLookup.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "app/Lockbox/LockboxSection.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/QualityLoad.h"

namespace qm::app {

// project_ is a struct of references, so the models passed in must outlive this widget.
ProjectDataView::ProjectDataView(ProjectDataModels project, std::function<void()> openDataLibrary, QWidget* parent)
    : QWidget(parent), project_(project), openDataLibrary_(std::move(openDataLibrary)) {
    setObjectName(QStringLiteral("project-data"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The page's bar: the "Data" menu among the secondary actions.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 8, 12, 0);
    bar->addStretch(1);
    dataButton_ = new QToolButton(this);
    dataButton_->setText(QStringLiteral("Data"));
    dataButton_->setIcon(Symbols::icon(QStringLiteral("cylinder.split.1x2"), Palette::secondary(palette())));
    dataButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dataButton_->setToolTip(QStringLiteral("Choose the data this project runs on"));
    dataButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(dataButton_);
    dataButton_->setMenu(menu_);
    // Filling on aboutToShow means library changes need no signal of their own: the entries and
    // the check mark are read each time the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, &ProjectDataView::fillMenu);
    bar->addWidget(dataButton_);
    column->addLayout(bar);

    stack_ = new QStackedWidget(this);
    empty_ = new QWidget(stack_);
    auto* v = new QVBoxLayout(empty_);
    v->addStretch(1);
    auto* icon = new QLabel(empty_);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("cylinder.split.1x2"), Palette::secondary(palette()), 36,
                                    devicePixelRatioF()));
    v->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("No Data"), empty_);
    title->setFont(Fonts::pageTitle());
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    emptyText_ = textLabel({}, TextStyle::body, true, true, empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    v->addWidget(emptyText_);
    openLibrary_ = new QPushButton(QStringLiteral("Open Data Library"), empty_);
    connect(openLibrary_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page made without the callback leaves the
        // button without effect.
        if (openDataLibrary_) openDataLibrary_();
    });
    v->addWidget(openLibrary_, 0, Qt::AlignCenter);
    v->addStretch(1);
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    connect(&project_.data, &kit::ProjectData::changed, this, &ProjectDataView::projectChanged);
    connect(&project_.contents, &kit::ProjectContents::changed, this, &ProjectDataView::projectChanged);
    // The signals above report later changes only, so the state that already exists has to be
    // presented once here.
    present();
}

void ProjectDataView::fillMenu() {
    // clear() also deletes the actions the menu owns, and their connections go with them, so
    // repeated filling doesn't pile up handlers.
    menu_->clear();
    const auto entries = project_.library.entries();
    const auto& chosen = project_.contents.file().data;
    for (const auto& entry : entries) {
        auto* item = menu_->addAction(QString::fromStdString(entry.name));
        item->setCheckable(true);
        const bool checked = chosen && *chosen == entry.name;
        item->setChecked(checked);
        // The lambda runs after this loop has ended, so it takes its own copy of the name and of
        // the checked state. Qt has already toggled the item when triggered arrives, which is why
        // the earlier state is kept and the action isn't asked.
        const std::string name = entry.name;
        connect(item, &QAction::triggered, this, [this, name, checked] {
            // Turning the checked item off does nothing: the project keeps its data.
            if (!checked) choose(name);
        });
    }
    if (!entries.empty()) menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Open Data Library")), &QAction::triggered, this, [this] {
        if (openDataLibrary_) openDataLibrary_();
    });
}

// Failure can arrive in two ways: useData() may throw at once, or the future it returns may finish
// with an exception. Both end in the same alert. Choosing the name the project file already holds
// returns before anything is started, and lastChoice_ keeps its earlier future.
void ProjectDataView::choose(const std::string& name) {
    if (project_.contents.file().data == std::optional(name)) return;
    auto fail = [this](std::string failure) {
        failure_ = std::move(failure);
        // One alert exists at a time: a second failure replaces the one still open. failure_ holds
        // the text for as long as its alert is up and is cleared when that finishes.
        delete alert_;
        alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn\u2019t change the data"),
                                 QStringLiteral("Couldn\u2019t change the data"), QMessageBox::Ok, this);
        alert_->setInformativeText(QString::fromStdString(*failure_));
        connect(alert_, &QMessageBox::finished, this, [this] {
            failure_.reset();
            alert_->deleteLater();
            alert_ = nullptr;
        });
        // open() returns at once, so the alert has to live on the heap and clean up in its
        // finished handler.
        alert_->open();
    };
    try {
        lastChoice_ = project_.data.useData(name);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, fail] {
        watcher->deleteLater();
        try {
            // The future is already finished, so this doesn't block; it is called because it
            // rethrows an exception stored in the future.
            watcher->future().waitForFinished();
        } catch (const std::exception& e) {
            fail(e.what());
        } catch (...) {
            fail("The project file couldn\u2019t be saved.");
        }
    });
    // Set after the connection is made, so that a future which has already finished still reaches
    // the handler.
    watcher->setFuture(lastChoice_);
}

void ProjectDataView::projectChanged(const QString& member) {
    // Names are matched whichever model sent them; a change to any other member leaves the page
    // untouched.
    static const QStringList relevant = {"dataEntry", "openData", "dataProblem", "file"};
    if (relevant.contains(member)) present();
}

void ProjectDataView::present() {
    const auto& entry = project_.data.dataEntry();
    if (!entry) {
        // A problem reported by the model takes precedence over the general invitation to choose
        // data.
        emptyText_->setText(QString::fromStdString(
            project_.data.dataProblem().value_or("Choose the data this project runs on.")));
        stack_->setCurrentWidget(empty_);
        // The sections sit inside the detail and go with it, so their pointers are cleared
        // together and the accessors return null while the empty state shows.
        if (detail_) {
            detail_->deleteLater();
            detail_ = nullptr;
            lockbox_ = nullptr;
            lookup_ = nullptr;
            accessory_ = nullptr;
        }
        // Forgetting the stamp makes the next entry build a new detail.
        builtFor_.reset();
        return;
    }
    const auto& open = project_.data.openData();
    const std::optional<core::LockboxStamp> stamp = open ? open->lockbox : std::nullopt;
    // A new lockbox stamp (sealed, moved or revealed, and the data reopened behind it) builds the
    // detail afresh, with its sections' state.
    if (!detail_ || !builtFor_ || *builtFor_ != stamp) {
        // The outer optional says whether a detail was built, the inner one whether its data had a
        // stamp. With no stamp, the first pass stores an engaged outer value around an empty inner
        // one; the next pass compares empty with empty and keeps the detail.
        builtFor_.emplace(stamp);
        buildDetail();
    }
    detail_->show(*entry);
    placeLookup();
    stack_->setCurrentWidget(detail_);
}

void ProjectDataView::buildDetail() {
    if (detail_) {
        stack_->removeWidget(detail_);
        detail_->deleteLater();
    }
    // The old look-up belongs to the accessory being replaced. Clearing the pointer lets
    // placeLookup(), which present() calls afterwards, make a new one in the new column.
    lookup_ = nullptr;
    detail_ = new DataEntryDetail(project_.library, project_.engine, stack_);
    accessory_ = new QWidget;
    accessoryColumn_ = new QVBoxLayout(accessory_);
    accessoryColumn_->setContentsMargins(0, 0, 0, 0);
    accessoryColumn_->setSpacing(24);
    lockbox_ = new LockboxSection({project_.contents, project_.lockbox, project_.data, project_.jobs,
                                   project_.scriptChecks},
                                  accessory_);
    accessoryColumn_->addWidget(lockbox_);
    detail_->setAccessory(accessory_);
    // Quality may change after the look-up was made, or before there is one. placeLookup() passes
    // the current value at creation, and this connection passes on later ones.
    connect(&detail_->quality(), &kit::QualityLoad::changed, this, [this] {
        if (lookup_ && detail_) lookup_->setQuality(detail_->quality().quality());
    });
    stack_->addWidget(detail_);
}

// Needs detail_ and accessoryColumn_, so present() calls it only after the detail exists. Calling
// it again with the same open state changes nothing.
void ProjectDataView::placeLookup() {
    const bool open = project_.data.openData().has_value();
    if (open && !lookup_) {
        lookup_ = new SecurityLookup({project_.data, project_.contents, project_.figureLinks, project_.engine},
                                     detail_->quality().quality(), nullptr, accessory_);
        accessoryColumn_->addWidget(lookup_);
        // A child added to a parent that is already visible stays hidden until it is shown.
        lookup_->show();
    } else if (!open && lookup_) {
        lookup_->deleteLater();
        lookup_ = nullptr;
    }
}

}  // namespace qm::app
