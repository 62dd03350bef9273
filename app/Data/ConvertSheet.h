#pragma once
// The sheet that sets up converting a folder of per-symbol price files or futures contracts: it
// edits the library model's pending conversion in place, checks the exchange and currency codes
// as the user types, asks for the order of day and month when the dates proved ambiguous, and
// starts the conversion.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::kit {
class DataLibraryModel;
struct ConversionSetup;
}

namespace qm::app {

class Callout;

class ConvertSheet : public QDialog {
    Q_OBJECT
public:
    explicit ConvertSheet(kit::DataLibraryModel& model, QWidget* parent = nullptr);

    QPushButton* convertButton() const { return convert_; }
    QLineEdit* exchangeField() const { return exchange_; }
    QLineEdit* forexField() const { return forex_; }
    QComboBox* datesPicker() const { return dates_; }
    QLabel* codeProblem() const { return problem_; }
    Callout* codeProblemCallout() const { return problemCallout_; }
    QLabel* sourceLabel() const { return source_; }
    // The note on rates under the caveats (per-symbol files only); shown while pairs are listed.
    QLabel* ratesNote() const { return ratesNote_; }
    QPushButton* cancelButton() const { return cancel_; }
    QWidget* dateOrderWarning() const { return dateWarning_; }
    // The "Add to" row: the import folder the converted securities join.
    QLabel* addToText() const { return withText_; }
    QPushButton* addToChooseButton() const { return withChoose_; }
    QPushButton* addToClearButton() const { return withClear_; }
    // Asks for the import folder (title, message); tests answer in place of the panel.
    using FolderChooser = std::function<std::optional<std::filesystem::path>(const QString&, const QString&)>;
    void setFolderChooser(FolderChooser choose) { chooseFolder_ = std::move(choose); }
    // Opens the folder chooser and puts the chosen folder in the set-up.
    void chooseWith();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void write(const std::function<void(kit::ConversionSetup&)>& change);
    void refresh();
    // The sheet as tall as its parts at its width: the wrapped sentences and callouts would
    // otherwise ask for the height they take on narrow lines, and the sheet would spread the
    // spare height between its title and sentences.
    void fitHeight();

    kit::DataLibraryModel& model_;
    QLineEdit* name_ = nullptr;
    QLineEdit* etfs_ = nullptr;
    QLineEdit* neverTraded_ = nullptr;
    QLineEdit* coins_ = nullptr;
    QCheckBox* dollarVolume_ = nullptr;
    QLineEdit* forex_ = nullptr;
    QLineEdit* exchange_ = nullptr;
    QLineEdit* currency_ = nullptr;
    QLineEdit* session_ = nullptr;
    QComboBox* dates_ = nullptr;
    QLabel* problem_ = nullptr;
    Callout* problemCallout_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* ratesNote_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QWidget* dateWarning_ = nullptr;
    QPushButton* convert_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* withText_ = nullptr;
    QPushButton* withChoose_ = nullptr;
    QPushButton* withClear_ = nullptr;
    FolderChooser chooseFolder_;
};

}  // namespace qm::app
