#pragma once
// The warning a view that acts on a project's most recent data shows while that data lies behind
// today, with "Update from Source", which opens the data library window on the project's entry and
// starts its update from the entry's own source. Shows nothing (and takes no height) otherwise.
#include <QFuture>
#include <QWidget>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace qm::kit {
class DataLibraryModel;
class ProjectContents;
class ProjectData;
class ProjectLockbox;
}  // namespace qm::kit

namespace qm::app {

class NoticeBar;

class DataBehindBar : public QWidget {
    Q_OBJECT
public:
    // Opens (or brings forward) the application window with the given identifier.
    using OpenWindow = std::function<void(const QString& identifier)>;

    // `data` says whether the open data lies behind and names its entry; the bar is drawn again
    // when it changes, when the lockbox's log does or when the project's file does.
    DataBehindBar(const kit::ProjectData& data, const kit::ProjectLockbox& lockbox, const kit::ProjectContents& contents,
                  kit::DataLibraryModel& library, OpenWindow openWindow, QWidget* parent = nullptr);

    // The warning on show, or nullptr while the data is not behind.
    NoticeBar* notice() const { return notice_; }
    QPushButton* updateButton() const { return update_; }
    // The update the button started last.
    const QFuture<void>& lastUpdate() const { return lastUpdate_; }

    // Draws the bar again from the project's current state (today included).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateFromSource();
    void refreshEnabling();

    const kit::ProjectData& data_;
    kit::DataLibraryModel& library_;
    OpenWindow openWindow_;
    QVBoxLayout* layout_ = nullptr;
    NoticeBar* notice_ = nullptr;
    QPushButton* update_ = nullptr;
    QString shown_;
    QFuture<void> lastUpdate_;
};

}  // namespace qm::app
