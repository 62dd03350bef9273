/*
 * Turns the state of the project's parts into a button and note, and draws the bar that holds
 * them. Each action function takes a snapshot of title, enabled state and texts, while its closure
 * refers back to the live parts and acts on them at the press. The bar keeps the last action given
 * to it and doesn't watch the parts, so it has to be handed a new one when they change. PanelFocus
 * serves a panel being made anew: ask redrawsLater first, take of() before the old controls go,
 * and call restore() on the new ones.
 */
#include "app/Run/PanelActions.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "kit/Design/TextMarks.h"
#include "kit/Model/ProjectContents.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectParams.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectSelection.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Run/PanelNotes.h"

namespace qm::app {

namespace {
QString paText(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// A selected script whose check says scan gets the Scan action. Everything else, including no
// selection at all, falls through to Run, whose enabled state then tells whether it can start.
PanelAction runAction(const RunActionModels& project) {
    const auto script = project.selection.selectedScript();
    if (script && project.checks.kind(*script) == core::ScriptKind::scan) {
        return PanelAction{QStringLiteral("Scan"), QStringLiteral("line.3.horizontal.decrease"), project.scans.canScan(),
                           paText("List what " + script->name() + " passes on the days the scan shows (" +
                                  kit::PanelNotes::runKeys() + ")"),
                           paText(kit::PanelNotes::scanNote(project.checks, project.data, *script)), [&scans = project.scans] {
                               // Asked again at the press, because the enabled state was worked
                               // out when the bar was last filled and may be out of date by now.
                               if (scans.canScan()) scans.scanSelectedScript();
                           }};
    }
    const kit::PanelNotes::RunReads reads{project.running, project.selection, project.checks, project.data, project.params};
    return PanelAction{QStringLiteral("Run"), QStringLiteral("play.fill"), project.running.canRun(),
                       paText(kit::PanelNotes::runHelp(project.running)), paText(kit::PanelNotes::runNote(reads)),
                       [&running = project.running, &contents = project.contents] {
                           // The target and the run settings are read at the press rather than
                           // captured, so edits made since the bar was filled are used. With no
                           // target, or a run not possible now, the press does nothing.
                           auto target = running.runTarget();
                           if (!target || !running.canRun()) return;
                           running.runCurrent(*target, contents.file().run);
                       }};
}

PanelAction searchAction(kit::ProjectStudies& studies, const kit::ProjectData& data) {
    // Being allowed to search isn't enough; there must also be a plan to search by.
    const bool enabled = studies.canSearch() && studies.searchPlan().has_value();
    return PanelAction{QStringLiteral("Optimize"), QStringLiteral("square.grid.3x3.topleft.filled"), enabled,
                       paText(kit::PanelNotes::searchHelp(studies)), paText(kit::PanelNotes::searchNote(studies, data)),
                       [&studies] { studies.startSearch(); }};
}

PanelAction walkForwardAction(kit::ProjectStudies& studies, const kit::ProjectData& data) {
    return PanelAction{QStringLiteral("Walk Forward"), QStringLiteral("calendar.day.timeline.right"),
                       studies.canWalkForward(), paText(kit::PanelNotes::walkForwardHelp(studies)),
                       paText(kit::PanelNotes::walkForwardNote(studies, data)),
                       [&studies] { studies.startWalkForward(); }};
}

ActionNote::ActionNote(QWidget* parent) : QLabel(parent) {}

// The one place where the text is wrapped. Height, painting and shownText all come through here,
// so they agree on the lines as long as they pass the same width.
std::vector<QString> ActionNote::linesFor(int width) const { return linesAtMost(text(), font(), width, maxLines); }

QString ActionNote::shownText() const {
    QStringList lines;
    for (const auto& line : linesFor(contentsRect().width())) lines << line;
    return lines.join(QLatin1Char('\n'));
}

// Margins come off the width before wrapping and go back onto the height. An empty note still
// counts as one line. Three lines at a spacing of 14.5 make 43.5, rounded up to 44 so the last
// line isn't clipped.
int ActionNote::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int lines = std::max<int>(1, int(linesFor(width - m.left() - m.right()).size()));
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines)) + m.top() + m.bottom();
}

// Keeps the label's preferred width but replaces its height, which would otherwise allow for the
// whole text and not the capped lines.
QSize ActionNote::sizeHint() const {
    const QSize wrapped = QLabel::sizeHint();
    return {wrapped.width(), heightForWidth(wrapped.width())};
}

// One line is the least height, so a tight layout can squeeze the note below its wrapped height.
QSize ActionNote::minimumSizeHint() const { return {QLabel::minimumSizeHint().width(), QFontMetrics(font()).lineSpacing()}; }

// Draws the lines itself, as the label's own painting knows nothing of the line limit.
void ActionNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const auto lines = linesFor(area.width());
    // Text is drawn from its baseline, hence the ascent. In an area 60 high starting at 0, three
    // lines at a spacing of 14 leave 18 over; half is 9, and with an ascent of 11 the baselines
    // fall at 20, 34 and 48.
    const QFontMetricsF fm(font());
    // Set in the middle of the row's height, as the button beside it.
    qreal y = area.top() + (area.height() - fm.lineSpacing() * qreal(lines.size())) / 2 + fm.ascent();
    for (const auto& line : lines) {
        p.drawText(QPointF(area.left(), y), line);
        y += fm.lineSpacing();
    }
}

PanelActionBar::PanelActionBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 11, 12, 10);
    row->setSpacing(10);
    button_ = new QPushButton(this);
    button_->setFont(Fonts::style(TextStyle::callout));
    note_ = new ActionNote(this);
    note_->setFont(Fonts::style(TextStyle::caption));
    note_->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    note_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    row->addWidget(note_, 1, Qt::AlignVCenter);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (action_.action) {
            auto act = action_.action;  // the press may rebuild the bar
            act();
        }
    });
}

// The place is part of the button's accessible name, which setAction puts together, so the current
// action is applied again.
void PanelActionBar::setPlace(const QString& place) {
    place_ = place;
    setAction(action_);
}

void PanelActionBar::setAction(PanelAction action) {
    action_ = std::move(action);
    button_->setText(action_.title);
    button_->setIcon(Symbols::icon(action_.systemImage, Palette::primary(palette()), 14));
    button_->setEnabled(action_.enabled);
    button_->setToolTip(action_.help);
    // The title Run in the place "run panel" is read out as "Run (run panel)"; without a place it
    // is the title alone.
    button_->setAccessibleName(place_.isEmpty() ? action_.title : action_.title + QStringLiteral(" (") + place_ + QStringLiteral(")"));
    button_->setAccessibleDescription(kit::TextMarks::plain(action_.help));
    // A wrapped note breaks after a separator, never before it.
    note_->setText(separatorsKeptWithTextBefore(action_.note));
    note_->setAccessibleName(kit::TextMarks::plain(action_.note));
    note_->setToolTip(action_.note);
    QPalette p = note_->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(palette()));
    note_->setPalette(p);
}

void PanelActionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A factor below 100 makes darker() lighten the colour: in the dark theme the bar stands out
    // lighter than the window, in the light one slightly darker.
    p.fillRect(rect(), palette().color(QPalette::Window).darker(Palette::isDark(palette()) ? 80 : 103));
    p.setPen(Palette::withAlpha(Palette::primary(palette()), 0.15));
    p.drawLine(0, 0, width(), 0);
}

namespace {

// The shown controls of the panel of this kind and accessible name, in the panel's order.
QList<QWidget*> pfAlike(QWidget* panel, const QByteArray& kind, const QString& name) {
    QList<QWidget*> out;
    // Visibility is asked relative to the panel, so controls count even while the panel itself
    // isn't on screen. Both of() and restore() use this list, which keeps their indexes
    // comparable.
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->accessibleName() == name && kind == w->metaObject()->className() && w->isVisibleTo(panel)) out.push_back(w);
    return out;
}

}  // namespace

bool PanelFocus::typingIn(QWidget* panel) {
    QWidget* focus = QApplication::focusWidget();
    // Qt sets a line edit's modified flag when the user types and clears it when the text is set
    // by code, so focus alone doesn't hold up a redraw.
    return focus && panel->isAncestorOf(focus) && focus->inherits("QLineEdit") && focus->property("modified").toBool();
}

bool PanelFocus::redrawsLater(QWidget* panel, QTimer& redraw) {
    // Stopped in either case: if the panel is redrawn now, the pending redraw would only repeat
    // it. On true the caller must leave the panel as it is until the timer fires.
    redraw.stop();
    if (!typingIn(panel)) return false;
    redraw.start(200);
    return true;
}

// Must run while the old controls still exist. Focus outside the panel, or on a control with no
// name to find it by, gives an index of -1, which restore() ignores.
PanelFocus PanelFocus::of(QWidget* panel) {
    PanelFocus place;
    QWidget* w = QApplication::focusWidget();
    if (!w || !panel->isAncestorOf(w)) return place;
    // A field inside a control (a date picker's text) is told by the control that names it.
    if (w->accessibleName().isEmpty() && w->parentWidget() && w->parentWidget() != panel) w = w->parentWidget();
    if (w->accessibleName().isEmpty() || w->focusPolicy() == Qt::NoFocus) return place;
    place.kind_ = w->metaObject()->className();
    place.name_ = w->accessibleName();
    // With two fields of the same class and name, focus in the second gives 1, and the second such
    // field of the new panel is the one looked for.
    place.index_ = int(pfAlike(panel, place.kind_, place.name_).indexOf(w));
    return place;
}

void PanelFocus::restore(QWidget* panel) const {
    if (index_ < 0) return;
    const auto alike = pfAlike(panel, kind_, name_);
    // The new panel may have fewer such controls; the focus then stays where it is rather than
    // going to a different one.
    if (index_ >= alike.size()) return;
    // Taking the old controls away hands the focus on to whatever comes first; the twin takes it back.
    QWidget* twin = alike[index_];
    // Nothing to do if the twin, or a field inside it, already has the focus; setting it again
    // could move the focus out of that inner field.
    if (QWidget* now = QApplication::focusWidget(); now && (now == twin || twin->isAncestorOf(now))) return;
    twin->setFocus(Qt::TabFocusReason);
}

}  // namespace qm::app
