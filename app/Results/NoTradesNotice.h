#pragma once
// The notice band at the top of the Summary tab of a run that made no trades: its figures stay
// flat, then why (the engine's funnel headline, or why the engine couldn't tell), and the way to
// the editor's column of what each script line did when the run has line results.
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace qm::app {

class NoticeBar;

class NoTradesNotice : public QWidget {
    Q_OBJECT
public:
    // What the reason line says.
    enum class Reason { none, finding, found };

    // `offersLines`: whether the column of line results should be offered now (the run has line
    // results, a script is selected, and the column is not in view); `showLines` brings it.
    NoTradesNotice(std::function<bool()> offersLines, std::function<void()> showLines, QWidget* parent = nullptr);

    // Nothing to say (a run the engine can't replay), still asking, or the answer or failure.
    void setReason(Reason reason, const QString& text = {});
    Reason reason() const { return reason_; }
    QString reasonText() const { return reasonText_; }
    // The band's message: the first sentence, then the reason when there is one.
    QString message() const;
    // Shows or hides the button as the window's state now asks.
    void refreshOffer();
    QPushButton* linesButton() const { return button_; }

    static QString firstSentence() { return QStringLiteral("This run made no trades, so its figures stay flat."); }

private:
    std::function<bool()> offersLines_;
    std::function<void()> showLines_;
    Reason reason_ = Reason::none;
    QString reasonText_;
    NoticeBar* bar_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace qm::app
