#pragma once
// The application's own crash record: a fatal signal or std::terminate appends a line with
// "panicked at", the signal or the exception, and a backtrace to "Logs/app.log" in the home
// folder, where the crash offer finds it at the next start. The handlers only write to a
// descriptor opened beforehand and allocate nothing.
#include <filesystem>

namespace qm::app {

struct CrashLog {
    // Opens (creating) "<home>/Logs/app.log" for appending and installs the handlers; false when
    // the log can't be opened (nothing is installed then).
    static bool install(const std::filesystem::path& home);
};

}  // namespace qm::app
