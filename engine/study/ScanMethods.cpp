/*
 * Registers the queued method that runs a scan on the open data and answers with its result as
 * JSON. The handler passes cancellation through to the scan and translates the scan's errors and
 * file errors into ServeError.
 */
#include "engine/study/ScanMethods.h"

#include "core/io/Files.h"

#include <filesystem>

#include "core/results/ScanParams.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/SignalsInputs.h"
#include "engine/study/Scan.h"

namespace qm::engine {

void registerScanMethods(MethodRegistry& registry) {
    registry.registerMethod("scan.run", Lane::queued, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::ScanParams>();
        auto open = context.state().get<data::OpenStore>();
        if (!open) throw ServeError(core::EngineErrorCode::noData, "No data is open: open a data store first.");
        try {
            return study::runScan(*open, p, [&] { return context.isCancelled(); }).toJson();
        } catch (const sim::SignalsError& e) {
            if (e.code() == "CANCELLED") throw ServeError::cancelled();
            std::optional<core::Json> details;
            // Details are passed on only when the error carries some, so the reply doesn't get a
            // null in their place.
            if (!e.details().is_null()) details = e.details();
            throw ServeError(core::EngineErrorCode(e.code()), e.what(), details);
        } catch (const std::filesystem::filesystem_error& e) {
            throw ServeError(core::EngineErrorCode::engineError, "The scan file can’t be written. " + core::fileSystemSentence(e));
        } catch (const std::system_error& e) {
            throw ServeError(core::EngineErrorCode::engineError, std::string("The scan file can’t be written: ") + e.what());
        }
    });
}

}  // namespace qm::engine
