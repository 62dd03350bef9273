#pragma once
#include <QLabel>
#include <QStringList>

namespace qm::app {

// A label that wraps its text onto at most `lines` lines at the width it is given, the last one
// ending in "…" when the text goes on (the whole text is then its tooltip).
class LineLimitedLabel : public QLabel {
    Q_OBJECT
public:
    LineLimitedLabel(const QString& text, int lines, QWidget* parent = nullptr);
    const QString& fullText() const { return full_; }
    // The lines shown at a width.
    QStringList lines(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit(int width);
    QString full_;
    int lines_;
};

}  // namespace qm::app
