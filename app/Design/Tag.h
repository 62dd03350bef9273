#pragma once
// A short one-line label with an optional symbol, coloured by its style, set inline beside other
// text; it keeps its size and never wraps or truncates. `Tag::fingerprint` and `Tag::lockbox` make
// the data fingerprint's and the lockbox stamp's tags.
#include <QWidget>
#include <map>
#include <string>

#include "core/messages/LockboxStamp.h"

class QLabel;

namespace qm::app {

class Tag : public QWidget {
    Q_OBJECT
public:
    enum class Style { neutral, accent, warning, gain, loss };

    Tag(const QString& text, const QString& systemImage = {}, Style style = Style::neutral, bool code = false,
        QWidget* parent = nullptr);

    // The first 8 characters of a fingerprint, warning when the run used other data; its menu copies
    // the full fingerprint.
    static Tag* fingerprint(const QString& fingerprint, bool differs, QWidget* parent = nullptr);
    // The data a run used, by its library entry's name (see kit::TagText::data); its menu copies
    // the full fingerprint.
    static Tag* data(const QString& fingerprint, bool differs, const std::map<std::string, std::string>& dataNames,
                     QWidget* parent = nullptr);
    static Tag* lockbox(const core::LockboxStamp& stamp, QWidget* parent = nullptr);

    QString text() const;
    QString systemImage() const { return image_; }
    Style style() const { return style_; }
    // On an emphasised selection the tag takes the primary (selected text) colour.
    void setEmphasised(bool on);
    QColor foreground() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QLabel* icon_ = nullptr;
    QLabel* label_ = nullptr;
    QString image_;
    Style style_;
    bool emphasised_ = false;
};

}  // namespace qm::app
