#pragma once
// Turns a widget into a target for files and folders dragged in from a file manager: while a drag
// with addresses hovers, a dashed accent highlight with a label fades in; a drop hands the file
// addresses, in drop order, to the caller's `take`, whose answer is the drop's success.
#include <QObject>
#include <QUrl>
#include <functional>
#include <vector>

class QMimeData;
class QWidget;
class QPropertyAnimation;

namespace qm::app {

class FolderDropHighlight;

class FolderDrop : public QObject {
    Q_OBJECT
public:
    using Take = std::function<bool(const std::vector<QUrl>& files)>;

    FolderDrop(QWidget* target, const QString& label, double cornerRadius, Take take);

    bool targeted() const { return targeted_; }
    QWidget* highlight() const;
    // The file addresses of dropped data, in order; other addresses are left out.
    static std::vector<QUrl> fileUrls(const QMimeData* data);
    // Shows or hides the highlight as a hovering drag would, fading unless `animated` is false (the
    // gallery shows it at once, without a drag).
    void setTargeted(bool on, bool animated = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* target_;
    FolderDropHighlight* highlight_;
    QPropertyAnimation* fade_;
    Take take_;
    bool targeted_ = false;
};

}  // namespace qm::app
