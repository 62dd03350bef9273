#include "engine/lang/LangMethods.h"

#include "core/messages/params/PlaceParams.h"
#include "engine/lang/Assist.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Fitness.h"
#include "engine/lang/Reference.h"

namespace qm::engine {

void registerLangMethods(MethodRegistry& registry) {
    registry.registerMethod("script.check", Lane::direct, [](const core::JsonIn& params, RequestContext&) -> core::Json {
        std::string source = params.object().required<std::string>("source");
        return lang::checkScript(source).toJson();
    });
    registry.registerMethod("fitness.check", Lane::direct, [](const core::JsonIn& params, RequestContext&) -> core::Json {
        std::string formula = params.object().required<std::string>("fitness");
        return lang::checkFitness(formula).toJson();
    });
    registry.registerMethod("script.complete", Lane::direct, [](const core::JsonIn& params, RequestContext&) -> core::Json {
        auto p = params.as<core::PlaceParams>();
        return lang::complete(p.source, p.offset).toJson();
    });
    registry.registerMethod("script.info", Lane::direct, [](const core::JsonIn& params, RequestContext&) -> core::Json {
        auto p = params.as<core::PlaceParams>();
        return lang::info(p.source, p.offset).toJson();
    });
    registry.registerMethod("reference", Lane::direct, [](const core::JsonIn&, RequestContext&) -> core::Json {
        return lang::referenceTopics().toJson();
    });
}

}  // namespace qm::engine
