#pragma once
// Colours a widget took from the appearance it was built in follow a change of appearance. A view
// that gives a label the secondary text level, a figure the gain ink or a line the separator sets
// that colour in its own palette, where a later change of the application's palette leaves it: after
// the desktop turns dark the label would keep the light palette's half-black on the dark ground.
// When the application's palette changes, every colour a widget set in its own palette, and every
// text or ground colour a cell of a table, tree or list of items was given, that is one of the
// design's colours as the old palette resolved it (a text level, a named pair, a series colour, a
// palette role, or one of them at an opacity of its own) is set to the same colour as the new
// palette resolves it. A colour the old palette
// gives to several design colours that differ in the new one goes to the palette's own colour for
// the role it is set for, else to the ink of a pair in a text role and to the pair itself in any
// other; one still in doubt, and any colour that is none of the design's, stays as it was set.
#include <QColor>
#include <QObject>
#include <QPalette>
#include <optional>

class QWidget;

namespace qm::app {

class AppearanceInks : public QObject {
public:
    // Follows the application's palette from now on; once per application (later calls do nothing).
    static void install();

    // The colour `colour`, set in a widget's palette for `role` while the application's palette was
    // `before`, stands for now that it is `after`; none when it stays as it is.
    static std::optional<QColor> follow(const QColor& colour, QPalette::ColorRole role, const QPalette& before,
                                        const QPalette& after);
    // A widget's own palette with each colour it set itself followed from `before` to `after`; none
    // when no colour changes.
    static std::optional<QPalette> followed(const QPalette& own, const QPalette& before, const QPalette& after);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppearanceInks(QObject* parent);
    void followAll();

    QPalette last_;
};

}  // namespace qm::app
