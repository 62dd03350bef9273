#pragma once
// A figure drawn in its tone's colour with monospaced digits: as a label (`SignedValue`) and, in
// tables, as one delegate that reads the tone from an item role (`ToneDelegate`). A figure on a
// selected row drops its tone for the selection's text colour.
#include <QLabel>
#include <QStyledItemDelegate>

#include "kit/Design/Tone.h"

namespace qm::app {

// The item role that carries a cell's `kit::Tone` (as an int).
inline constexpr int ToneRole = Qt::UserRole + 0x7100;

// The ink of a tone: primary text, gain ink, loss ink, or the tertiary level for a missing figure.
QColor toneInk(kit::Tone tone, const QPalette& palette);

class SignedValue : public QLabel {
    Q_OBJECT
public:
    explicit SignedValue(const QString& text = {}, kit::Tone tone = kit::Tone::neutral, QWidget* parent = nullptr);
    void setValue(const QString& text, kit::Tone tone);
    kit::Tone tone() const { return tone_; }
    // On an emphasised selection the figure takes the primary (selected text) colour.
    void setEmphasised(bool on);
    QColor ink() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    kit::Tone tone_;
    bool emphasised_ = false;
};

class ToneDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The colour a cell's text is drawn in.
    static QColor inkOf(const QStyleOptionViewItem& option, const QModelIndex& index);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace qm::app
