/*
 * Builds the small widgets that the inspector pages put into their sections, and swaps a page's
 * form for a new one on each redraw. The free functions return widgets owned by the parent passed
 * in, so callers place them but don't delete them. InspectorPage keeps a pointer to the current
 * form inside its owner's layout and carries the scroll position from the old form to the next.
 */
#include "app/Run/InspectorPieces.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QFontDatabase>
#include <QProgressBar>
#include <QFontMetrics>
#include <QToolButton>

#include "app/Design/Fonts.h"
#include "app/Design/TextLabel.h"

namespace qm::app {

QFrame* inspectorDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QProgressBar* inspectorSpinner(QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    // Equal limits of 0 put a progress bar into its busy state, which shows activity without a
    // percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    spinner->setMaximumHeight(8);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    return spinner;
}

QWidget* inspectorTicker(const QString& ticker, QFont::Weight weight, std::function<void()> show, QWidget* parent) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
    mono.setWeight(weight);
    // An empty function can't be called, so this case must be told apart before a button is made.
    if (!show) {
        auto* l = new QLabel(ticker, parent);
        l->setFont(mono);
        return l;
    }
    auto* b = new QToolButton(parent);
    b->setObjectName("inspectorTicker");
    b->setText(ticker);
    b->setFont(mono);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setToolTip(QStringLiteral("Show %1 on the Chart").arg(ticker));
    b->setAccessibleName(ticker);
    b->setAccessibleDescription(QStringLiteral("Shows the security on the Chart tab"));
    b->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; border: none; }"
                                    "QToolButton:hover { text-decoration: underline; }"));
    // As wide as its text, so the ticker lines up with the lines under it.
    b->setFixedWidth(QFontMetrics(mono).horizontalAdvance(ticker) + 1);
    // The closure belongs to the connection and goes away with the button, so whatever it captures
    // must stay valid for as long as the button does.
    QObject::connect(b, &QToolButton::clicked, b, [show = std::move(show)] { show(); });
    return b;
}

namespace {

// A click on a check box's title label toggles the box.
class TitleClicks : public QObject {
public:
    TitleClicks(QCheckBox* box, QObject* parent) : QObject(parent), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type is tested first, which makes the cast to a mouse event valid. A disabled box
        // ignores its title too.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            box_->isEnabled()) {
            box_->setFocus(Qt::MouseFocusReason);
            // Clicking the box, rather than setting its state, also sends its clicked signal, so
            // listeners can't tell the two ways apart.
            box_->click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox* box_;
};

}  // namespace

// Hands back two widgets: the box, for reading and connecting, and through row the container that
// the caller has to place in its layout.
QCheckBox* inspectorCheck(const QString& title, QWidget*& row, QWidget* parent) {
    row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    auto* box = new QCheckBox(row);
    box->setAccessibleName(title);
    line->addWidget(box, 0, Qt::AlignTop);
    auto* label = new QLabel(title, row);
    label->setWordWrap(true);
    // The filter is a child of the label, and label and box share the row as parent, so all three
    // go away together.
    label->installEventFilter(new TitleClicks(box, label));
    line->addWidget(label, 1);
    return box;
}

QLabel* inspectorAside(const QString& text, QWidget* parent) {
    QLabel* l = textLabel(text, TextStyle::callout, true, true, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace qm::app

#include <QScrollBar>
#include <QVBoxLayout>

#include "app/Design/Inspector.h"

namespace qm::app {

// Puts a layout on the owner, which must not have one already, as a widget takes a single layout.
InspectorPage::InspectorPage(QWidget* owner) : owner_(owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

InspectorForm* InspectorPage::freshForm() {
    int scrolled = 0;
    if (form_) {
        // Read before the old form leaves the layout; on the first call there is none and the new
        // form starts at 0.
        scrolled = form_->place();
        owner_->layout()->removeWidget(form_);
        form_->hide();
        // Deletion waits for the event loop, because the rebuild may have been set off by a
        // control inside this very form whose handler is still running.
        form_->deleteLater();
    }
    form_ = new InspectorForm(owner_);
    owner_->layout()->addWidget(form_);
    form_->keepPlace(scrolled);
    return form_;
}

}  // namespace qm::app
