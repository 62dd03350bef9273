#pragma once
// The example strategy scripts shipped with the application: read from a folder with the title
// and summary each script declares, and added to a project under a free file name.
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "kit/Model/Project.h"
#include "kit/Model/ScriptFile.h"

namespace qm::kit {

struct ExampleScript {
    QString name;     // the file name without ".qlm"; also the new script's name
    QString title;    // the declared strategy name, else `name`
    QString summary;  // the leading comment lines as one line
    QString source;
    std::optional<QString> folder;  // the sub-folder it was found in, e.g. "Trend/Weekly"

    ExampleScript() = default;
    ExampleScript(QString name, QString source, std::optional<QString> folder = std::nullopt);

    // Every ".qlm" file under the folder, at any depth, sorted by title; unreadable or non-UTF-8
    // files are left out, a missing folder gives none.
    static std::vector<ExampleScript> load(const std::filesystem::path& folder);

    friend bool operator==(const ExampleScript&, const ExampleScript&) = default;
};

// Writes the example at the top of the project folder under the first free name ("Breakout.qlm",
// "Breakout 2.qlm", …) without ever overwriting; throws std::system_error when it cannot be written.
ScriptFile addExample(const Project& project, const ExampleScript& example);

}  // namespace qm::kit
