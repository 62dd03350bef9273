#pragma once
// Finding a clicked notice's project as the application does, except that the project's file goes
// away between finding the project and opening its window.
#include <filesystem>
#include <functional>
#include <string>

#include "kit/App/AppModel.h"
#include "kit/Model/ProjectFile.h"

namespace qm::test {

struct GoneOnSecondFind {
    explicit GoneOnSecondFind(std::filesystem::path folder) : project(std::move(folder)) {}

    std::filesystem::path project;
    int finds = 0;
    std::string reason;  // the project's load error once its file is gone

    std::function<std::filesystem::path(const std::filesystem::path&)> finder() {
        return [this](const std::filesystem::path& chosen) {
            if (++finds == 2) {
                std::filesystem::remove(project / kit::ProjectFile::fileName);
                try {
                    (void)kit::AppModel::projectFolder(chosen);
                } catch (const std::exception& e) {
                    reason = e.what();
                }
            }
            return kit::AppModel::projectFolder(chosen);
        };
    }
};

}  // namespace qm::test
