#pragma once
// The versions support files carry: the application's ("0.9.2 (317)": the version and the build's
// number) and the operating system's ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64").
#include <string>

namespace qm::kit {

struct SupportPlatform {
    std::string app;
    std::string os;

    static SupportPlatform current();
    friend bool operator==(const SupportPlatform&, const SupportPlatform&) = default;
};

}  // namespace qm::kit
