#pragma once
// The pieces every result tab lays its sections out with.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "kit/Results/DataMismatch.h"

namespace qm::app {

// Wrapping text held to a maximum width: its height is measured at the width it will be drawn at,
// not at the wider width a layout offers it (a plain label would claim too few lines there and
// squeeze its neighbours).
class CappedText : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    int heightForWidth(int w) const override { return QLabel::heightForWidth(std::min(w, maximumWidth())); }
};

// A label in a font and colour, wrapping unless told not to, at most `maxWidth` wide when given
// (then a CappedText).
QLabel* resultLabel(const QString& text, const QFont& font, const QColor& color, bool wrap = true, int maxWidth = 0);

// A section of a result tab, named by its title: the title over its subtitle, an accessory at their
// right, then the content. `subtitleOut`, when given, receives the subtitle's label.
QWidget* resultSection(const QString& title, const QString& subtitle, QWidget* accessory, QWidget* content,
                       const QPalette& pal, QLabel** subtitleOut = nullptr);

// The notice at the top of a result tab whose run was made on other data than the project has open:
// an information band when the open data only extends the run's, a warning otherwise; its help names
// both fingerprints.
QWidget* dataChangedBanner(const kit::DataMismatch& mismatch);

// Fills a result tab with a frameless scroll area; the column its sections go in.
QVBoxLayout* scrollingColumn(QWidget* tab, const QString& name);

// A pane's whole content when it has nothing else to show: a title over a secondary sentence (none
// when empty), centred, under the named symbol when one is given.
QWidget* centredNotice(const QString& title, const QString& text, const QString& symbol = {});
// A pane's whole content while it loads: a busy bar, centred, over a secondary label when one is
// given.
QWidget* centredBusy(const QString& label = {});

}  // namespace qm::app
