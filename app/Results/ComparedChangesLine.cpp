/*
 * Shows in one line what differs between two runs and opens the details in a popup on a click. The
 * constructor takes the comparison from the shared cache or asks the engine for it; either way the
 * result lands in changes_, and present() turns it into a plain note, a button or nothing.
 * showDetail() reads the same changes_, so it has nothing to open until a comparison has arrived.
 * With neither a cached result nor an engine the line stays blank.
 */
#include "app/Results/ComparedChangesLine.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/History/ScriptDiffs.h"
#include "kit/Engine/EngineClient.h"
#include "kit/History/ChangePart.h"
#include "kit/Results/CompareCache.h"

namespace qm::app {

namespace {

// A borderless button whose text starts at its own left edge, so the line lines up with the text of
// its column above and below; the style's tool button sets its text a bevel's inset further in.
// Hovered, pressed or focused from the keyboard, it shows the style's panel behind the text.
class FlushButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // The width is the text's own plus padAfter, so a 200-pixel text asks for 204; only the height
    // comes from the style.
    QSize sizeHint() const override {
        const QSize s = QToolButton::sizeHint();
        return {fontMetrics().horizontalAdvance(text()) + padAfter, s.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On))
            p.drawPrimitive(QStyle::PE_PanelButtonTool, option);
        // The same padAfter as in sizeHint is taken off the right, so at the hinted width the text
        // fits without an ellipsis.
        const QRect text = rect().adjusted(0, 0, -padAfter, 0);
        p.drawItemText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(),
                       fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()), QPalette::ButtonText);
        if (hasFocus() && (option.state & QStyle::State_KeyboardFocusChange)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }

private:
    static constexpr int padAfter = 4;
};

}  // namespace

ComparedChangesLine::ComparedChangesLine(kit::EngineClient* engine, std::filesystem::path from, int fromNumber,
                                         std::filesystem::path to, int toNumber, QWidget* parent)
    : QWidget(parent), from_(std::move(from)), to_(std::move(to)), fromNumber_(fromNumber), toNumber_(toNumber),
      load_(this) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->setFont(Fonts::style(TextStyle::callout));
    QPalette p = note_->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(p));
    note_->setPalette(p);
    button_ = new FlushButton;
    // As wide as the column gives it, so a line that arrives after the column was laid out is whole.
    button_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button_->setAutoRaise(true);
    button_->setFont(Fonts::style(TextStyle::callout));
    button_->setToolTip(QStringLiteral("What changed from Run %1 to this run").arg(fromNumber_));
    connect(button_, &QToolButton::clicked, this, [this] { showDetail(); });
    v->addWidget(note_);
    v->addWidget(button_);
    const kit::CompareCache::Key key{from_, to_};
    if (auto hit = kit::CompareCache::shared().find(key)) {
        changes_ = hit;
    } else if (engine) {
        load_.start(engine->compare(QString::fromStdString(from_.string()), QString::fromStdString(to_.string())),
                    [this, key] {
                        if (!load_.value()) return;  // a failed comparison shows nothing and is not kept
                        kit::CompareCache::shared().store(key, *load_.value());
                        changes_ = load_.value();
                        present();
                    });
    }
    present();
}

// Hides both widgets first, so it can run again when the engine answers and leaves at most one of
// them showing.
void ComparedChangesLine::present() {
    note_->hide();
    button_->hide();
    if (!changes_) return;
    const auto parts = kit::ChangePart::parts(*changes_);
    if (parts.empty()) return;
    // A difference in data alone gets the note instead of the button, as the popup lists just
    // script, parameter and setting differences.
    if (parts.size() == 1 && parts[0].kind == kit::ChangePart::Kind::data) {
        note_->setText(QStringLiteral("Same script and settings; other data."));
        note_->show();
        return;
    }
    QString words;
    for (const auto& p : parts) words += (words.isEmpty() ? QString() : QStringLiteral(" \u00b7 ")) + QString::fromStdString(p.words());
    button_->setText(words);
    button_->show();
}

QString ComparedChangesLine::text() const {
    // isVisibleTo asks whether the widget would show once this line does, so the answer holds
    // before the window is on screen, where isVisible would be false.
    if (note_->isVisibleTo(this)) return note_->text();
    if (button_->isVisibleTo(this)) return button_->text();
    return {};
}

bool ComparedChangesLine::isButton() const { return button_->isVisibleTo(this); }

QFrame* ComparedChangesLine::showDetail() {
    if (!changes_) return nullptr;
    // Closing the popup merely hides it, so the previous one is removed here, once control is back
    // in the event loop.
    if (detail_) detail_->deleteLater();
    detail_ = new QFrame(this, Qt::Popup);
    detail_->setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(detail_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("From Run %1 to Run %2").arg(fromNumber_).arg(toNumber_));
    title->setFont(Fonts::style(TextStyle::headline));
    v->addWidget(title);
    // The same script and setting differences the run history's comparison shows.
    v->addWidget(new ScriptDiffs(changes_->scripts));
    v->addWidget(new SettingDiffs(changes_->params, changes_->settings));
    v->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // 520 wide, as tall as the detail up to 440; the rest scrolls.
    detail_->setFixedWidth(520);
    // The width is fixed before the height is asked for, since wrapped text grows taller as it
    // narrows. With a 15-pixel scroll bar and a 1-pixel frame the body is measured at 520 - 15 - 2
    // = 503.
    body->setFixedWidth(520 - scroll->verticalScrollBar()->sizeHint().width() - 2 * detail_->frameWidth());
    // heightForWidth gives no positive height when nothing in the layout depends on the width; the
    // size hint then stands in. With a 1-pixel frame, a body 300 high makes a popup of 302, and
    // one 900 high stops at 442.
    detail_->setFixedHeight(std::min(440, body->heightForWidth(body->width()) > 0 ? body->heightForWidth(body->width())
                                                                                   : body->sizeHint().height()) +
                            2 * detail_->frameWidth());
    // The fixed width served the measuring; released, the body follows the scroll area's viewport
    // again.
    body->setMinimumWidth(0);
    body->setMaximumWidth(QWIDGETSIZE_MAX);
    // A popup is a window of its own despite its parent, so move() needs screen coordinates.
    const QPoint at = button_->mapToGlobal(QPoint(0, button_->height()));
    detail_->move(at);
    detail_->show();
    return detail_;
}

}  // namespace qm::app
