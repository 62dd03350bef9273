#pragma once
// The window shown at every launch: the drop area and the application engine's state. Showing it
// checks the engine and hands the delegate what waited for a window.
#include <QLabel>
#include <QMainWindow>

namespace qm::app {

class DropArea;
class QuillmarApp;

class WelcomeWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* title = "Welcome to Quillmar";

    explicit WelcomeWindow(QuillmarApp& app, QWidget* parent = nullptr);
    // Puts another drop area in place of the current one.
    void setDropArea(DropArea* area);
    DropArea* dropArea() const { return dropArea_; }
    QString engineLine() const { return status_->text(); }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void take(const QList<QUrl>& urls);

    QuillmarApp& app_;
    DropArea* dropArea_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace qm::app
