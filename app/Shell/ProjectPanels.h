#pragma once
// The panels that choose a project: New Project (a save panel with the project's data below the
// name) and Open Project (folders, and the project file standing for its folder).
#include <QComboBox>
#include <QFileDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/Model/DataEntry.h"

namespace qm::app {

class NewProjectDialog : public QFileDialog {
    Q_OBJECT
public:
    // `entries` in the library's order; `selected` the name to preselect (else the first item).
    NewProjectDialog(const std::vector<kit::DataEntry>& entries, const std::optional<std::string>& selected,
                     const QString& folder, QWidget* parent = nullptr);
    // The represented name of the chosen data entry; nothing without entries.
    std::optional<std::string> chosenData() const;
    QComboBox* dataChoice() const { return data_; }

private:
    QComboBox* data_ = nullptr;
};

class OpenProjectDialog : public QFileDialog {
    Q_OBJECT
public:
    OpenProjectDialog(const QString& folder, QWidget* parent = nullptr);
    std::optional<std::filesystem::path> chosen() const { return chosen_; }
    void accept() override;

private:
    std::optional<std::filesystem::path> chosen_;
};

// The sample project's save panel, used when the home folder is not set by QUILLMAR_HOME.
class SampleProjectDialog : public QFileDialog {
    Q_OBJECT
public:
    SampleProjectDialog(const QString& folder, QWidget* parent = nullptr);
};

}  // namespace qm::app
