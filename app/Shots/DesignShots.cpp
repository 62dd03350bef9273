// The design system's gallery, on the sample project's first run.
#include "app/Design/DesignGallery.h"
#include "app/Shots/ShotRegistry.h"

namespace qm::app {

void registerDesignShots(ShotRegistry& r) {
    r.add("design", "gallery", [](ShotContext& c) -> QWidget* {
        if (c.runs.empty()) return nullptr;
        auto* gallery = new DesignGallery(c.runs.front());
        gallery->resize(ShotRegistry::width, ShotRegistry::height);
        gallery->showHoverAndSpan();
        return gallery;
    });
}

}  // namespace qm::app
