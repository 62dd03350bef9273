#pragma once
// The sheet where the user decides what happens to a staged update of a library entry: it says
// whether the data changed, what the update adds and whether older history changed, and offers to
// replace the entry, import the data as a new entry, keep reading from the new folder, or cancel.
// It closes only through its own buttons.
#include <QDialog>

#include "kit/Model/DataLibrary.h"

class QLabel;
class QPushButton;

namespace qm::kit {
class DataLibraryModel;
}

namespace qm::app {

class Callout;

class UpdateSheet : public QDialog {
    Q_OBJECT
public:
    UpdateSheet(kit::DataLibraryModel& model, kit::StagedUpdate update, QWidget* parent = nullptr);

    bool upToDate() const;
    // The buttons shown, in their order.
    QStringList buttonTitles() const;
    QPushButton* button(const QString& title) const;
    QString added() const;
    // The history callout when older days changed; null when none did.
    Callout* historyCallout() const { return history_; }
    // The tag counting the import's warnings: "1 import warning", "1200 import warnings"; null
    // without warnings.
    QLabel* warningsTag() const { return warnings_; }
    static QString warningsText(int64_t warnings);

protected:
    void reject() override;  // Escape discards only where a Cancel button stands

private:
    void discardAndClose();

    kit::DataLibraryModel& model_;
    kit::StagedUpdate update_;
    QList<QPushButton*> buttons_;
    QLabel* added_ = nullptr;
    Callout* history_ = nullptr;
    QLabel* warnings_ = nullptr;
};

}  // namespace qm::app
