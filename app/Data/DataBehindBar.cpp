/*
 * Shows a warning with an update button while the project's open data is behind, and takes no room
 * otherwise. Changes to the data, the file or the lockbox log run refresh(), which builds, keeps
 * or removes the notice; changes in the library's flows only run refreshEnabling(). The notice and
 * its button exist together or are both null.
 */
#include "app/Data/DataBehindBar.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/Design/NoticeBar.h"
#include "kit/Model/DataBehind.h"
#include "kit/Model/DataLibraryModel.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectLockbox.h"

namespace qm::app {

DataBehindBar::DataBehindBar(const kit::ProjectData& data, const kit::ProjectLockbox& lockbox,
                             const kit::ProjectContents& contents, kit::DataLibraryModel& library, OpenWindow openWindow,
                             QWidget* parent)
    : QWidget(parent), data_(data), library_(library), openWindow_(std::move(openWindow)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&data_, &kit::ProjectData::changed, this, [this](const QString& member) {
        if (member == "openData" || member == "dataEntry") refresh();
    });
    connect(&contents, &kit::ProjectContents::changed, this, [this](const QString& member) {
        if (member == "file") refresh();
    });
    connect(&lockbox, &kit::ProjectLockbox::changed, this, [this](const QString& member) {
        if (member == "lockboxLog") refresh();
    });
    // The library's flows decide whether an update can start now.
    for (auto signal : {&kit::DataLibraryModel::busyChanged, &kit::DataLibraryModel::conversionChanged,
                        &kit::DataLibraryModel::pendingUpdateChanged})
        connect(&library_, signal, this, [this] { refreshEnabling(); });
    refresh();
}

// Needs both a sentence from dataBehind() and a data entry to update; without either the bar is
// empty.
void DataBehindBar::refresh() {
    const auto sentence = data_.dataBehind();
    const bool shows = sentence && data_.dataEntry();
    const QString message = shows ? QString::fromStdString(*sentence + kit::DataBehind::advice) : QString();
    // An unchanged message keeps its notice, so repeated signals don't replace the button under
    // the pointer.
    if (shows && notice_ && message == shown_) {
        refreshEnabling();
        return;
    }
    if (notice_) {
        // deleteLater() waits for the event loop, so the old notice is hidden first, or it could
        // show beside its successor.
        notice_->hide();
        notice_->deleteLater();
        notice_ = nullptr;
        update_ = nullptr;
    }
    shown_ = message;
    if (shows) {
        notice_ = new NoticeBar(kit::NoticeKind::warning, message, this);
        update_ = new QPushButton(tr("Update from Source"));
        connect(update_, &QPushButton::clicked, this, &DataBehindBar::updateFromSource);
        notice_->addAction(update_);
        layout_->addWidget(notice_);
        notice_->setVisible(true);  // a child added to a shown widget stays hidden otherwise
        refreshEnabling();
    }
    updateGeometry();
}

void DataBehindBar::refreshEnabling() {
    if (!update_) return;
    const auto entry = data_.dataEntry();
    // A refusal from the library for this entry's name disables the button.
    update_->setEnabled(entry && !library_.refusal(entry->name));
}

void DataBehindBar::updateFromSource() {
    const auto entry = data_.dataEntry();
    // Asks again, as the entry or the library may have changed since the button was enabled.
    if (!entry || library_.refusal(entry->name)) return;
    if (openWindow_) openWindow_(QStringLiteral("data-library"));
    // The entry is selected before the update begins, so the library window points at the data
    // being updated.
    library_.setSelection(entry->name);
    lastUpdate_ = library_.beginUpdate(*entry, std::nullopt, std::nullopt);
}

void DataBehindBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();  // a day may have passed since it was last drawn
}

}  // namespace qm::app
