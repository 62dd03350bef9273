#pragma once
// A polite live region: an element with no look of its own whose text assistive technology
// reads out when it changes, without moving the focus. Qt's accessibility layer on Linux has no
// announcement event, so the change of this element's name (and its value) is the announcement:
// screen readers present it as a status line's update.
#include <QString>
#include <QWidget>

namespace qm::app {

class LiveRegion : public QWidget {
    Q_OBJECT
public:
    explicit LiveRegion(QWidget* parent = nullptr);
    // Says `text`: the element's name becomes it, and the change is sent to assistive technology.
    void announce(const QString& text);
    QString text() const { return text_; }

protected:
    bool event(QEvent* event) override;

private:
    QString text_;
};

}  // namespace qm::app
