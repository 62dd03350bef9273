#pragma once
// The sheet that fits an example script to the project's data: one row per index or ticker the
// data lacks, a choice of index or a typed ticker checked against the data 0.25 s after the last
// keystroke, and the buttons that add the example with those choices or as written. Everything it
// shows and changes lives in the fitting model; the window shows the sheet while the project
// script actions hold one.
#include <QDialog>
#include <QHash>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace qm::kit {
class ProjectScripts;
struct ExampleFitModel;
}  // namespace qm::kit

namespace qm::app {

class Callout;

class ExampleFitSheet : public QDialog {
    Q_OBJECT
public:
    ExampleFitSheet(std::shared_ptr<kit::ExampleFitModel> fit, kit::ProjectScripts& scripts, QWidget* parent = nullptr);
    ~ExampleFitSheet() override;

    // Shows the sheet on `window` whenever the project's script actions hold a fitting, and closes
    // it when they let it go.
    static void follow(kit::ProjectScripts& scripts, QWidget* window);
    // The sheet `window` shows, if any.
    static ExampleFitSheet* shown(QWidget* window);

    kit::ExampleFitModel& fit() const { return *fit_; }
    // The wait between the last keystroke in a ticker field and its look-up.
    int lookUpDelay = 250;

    // The controls, for tests and pictures.
    QComboBox* indexPicker(const QString& name) const;
    QLineEdit* tickerField(const QString& name) const;
    // "found", "missing" or "checking" for a ticker row.
    QString tickerState(const QString& name) const;
    QPushButton* addButton() const { return add_; }
    QPushButton* addAsWrittenButton() const { return addAsWritten_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* explanationLabel() const { return explanation_; }
    Callout* failureCallout() const { return failure_; }
    // The look-ups sent to the engine so far.
    int lookUpsSent() const { return sent_; }

    void reject() override;

private:
    struct TickerRow {
        QLineEdit* field = nullptr;
        QStackedWidget* state = nullptr;
        QTimer* wait = nullptr;
        uint64_t generation = 0;
    };
    void lookUp(const QString& name);
    void typed(const QString& name, const QString& text);
    void refreshRow(const QString& name);
    void refreshButtons();
    void addWith(bool choices);

    std::shared_ptr<kit::ExampleFitModel> fit_;
    kit::ProjectScripts& scripts_;
    QVBoxLayout* column_ = nullptr;
    QLabel* explanation_ = nullptr;
    QHash<QString, QComboBox*> pickers_;
    QHash<QString, TickerRow> tickers_;
    Callout* failure_ = nullptr;
    QPushButton* addAsWritten_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
    int sent_ = 0;
    bool finished_ = false;
    bool adding_ = false;
};

}  // namespace qm::app
