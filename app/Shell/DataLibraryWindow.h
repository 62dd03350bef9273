#pragma once
// The data library window: the home folder's data entries, and the failure of an import handed
// to it. Its full contents come with the data library's own views.
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <filesystem>

namespace qm::app {

class QuillmarApp;

class DataLibraryWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Data Library";

    explicit DataLibraryWindow(QuillmarApp& app, QWidget* parent = nullptr);
    void reload();
    void setFailure(const QString& message);
    QString failure() const { return failure_->text(); }
    // An item handed over for importing; shown as waiting until the library's import takes it.
    void offer(const std::filesystem::path& item);
    QListWidget* entries() const { return entries_; }

private:
    QuillmarApp& app_;
    QListWidget* entries_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* offered_ = nullptr;
};

}  // namespace qm::app
