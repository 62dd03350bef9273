// The design system's gallery, on the sample project's first run.
#include <algorithm>

#include "app/Design/DesignGallery.h"
#include "app/Shots/ShotRegistry.h"
#include "kit/History/RunTableText.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"

namespace qm::app {

namespace {

// The run and its data by the names the project window gives them.
DesignGallery::Names galleryNames(const ShotContext& c, const std::filesystem::path& run) {
    DesignGallery::Names names;
    names.data = kit::DataLibrary::inHome(c.home).namesByFingerprint();
    try {
        const auto runs = kit::Project::load(c.project).runs();
        for (const auto& r : runs) {
            if (r.url.filename() != run.filename()) continue;
            // Numbered as the project window numbers a script's runs: oldest first.
            const auto later = std::count_if(runs.begin(), runs.end(), [&](const kit::RunEntry& o) {
                return o.script == r.script && o.url.filename() > r.url.filename();
            });
            const auto same = std::count_if(runs.begin(), runs.end(), [&](const kit::RunEntry& o) { return o.script == r.script; });
            names.run = kit::RunTableText::runName(r, int64_t(same - later));
        }
    } catch (const std::exception&) {
        // The folder's own name stands in.
    }
    return names;
}

}  // namespace

void registerDesignShots(ShotRegistry& r) {
    r.add("design", "gallery", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        auto* gallery = new DesignGallery(c.runs.front(), galleryNames(c, c.runs.front()));
        gallery->resize(ShotRegistry::width, ShotRegistry::height);
        gallery->showHoverAndSpan();
        return gallery;
    });
}

}  // namespace qm::app
