#pragma once
// The sheet that sets up converting a folder of per-symbol price files or futures contracts: it
// edits the library model's pending conversion in place, checks the exchange and currency codes
// as the user types, asks for the order of day and month when the dates proved ambiguous, and
// starts the conversion.
#include <QDialog>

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
    QComboBox* datesPicker() const { return dates_; }
    QLabel* codeProblem() const { return problem_; }
    QWidget* dateOrderWarning() const { return dateWarning_; }

private:
    void write(const std::function<void(kit::ConversionSetup&)>& change);
    void refresh();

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
    QWidget* dateWarning_ = nullptr;
    QPushButton* convert_ = nullptr;
    QWidget* form_ = nullptr;
};

}  // namespace qm::app
