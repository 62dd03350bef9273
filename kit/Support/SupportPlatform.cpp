/*
 * Builds the version texts from build-time macros and Qt's system information; an empty macro
 * shows as "?", as in "? (317)".
 */
#include "kit/Support/SupportPlatform.h"

#include <QString>
#include <QSysInfo>

namespace qm::kit {

SupportPlatform SupportPlatform::current() {
    SupportPlatform p;
    const std::string version = QM_APP_VERSION, build = QM_BUILD_NUMBER;
    p.app = (version.empty() ? "?" : version) + " (" + (build.empty() ? "?" : build) + ")";
    p.os = QSysInfo::prettyProductName().toStdString() + ", Linux " + QSysInfo::kernelVersion().toStdString();
    return p;
}

}  // namespace qm::kit
