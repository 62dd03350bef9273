/*
 * Registers the script, fitness and reference calls as handlers that unpack their parameters, run
 * the matching language function and return its result as JSON. The names of the open data are
 * kept in the engine state and reused until another store is opened, so the check and the
 * completions share one set. The two calls that work at a place in the text share one document
 * keeper and test the offset before using it.
 */
#include "engine/lang/LangMethods.h"

#include "core/messages/params/PlaceParams.h"
#include "engine/lang/Assist.h"
#include "engine/lang/AssistDocuments.h"
#include "engine/lang/Checker.h"
#include "engine/lang/OpenDataNames.h"
#include "engine/lang/Fitness.h"
#include "engine/lang/Reference.h"

namespace qm::engine {

namespace {

// The names of the data open now, made again only when other data has been opened since; null
// while no data is open.
std::shared_ptr<const lang::OpenDataNames> openDataNames(EngineState& state) {
    auto open = state.get<data::OpenStore>();
    if (!open) return nullptr;
    auto names = state.get<lang::OpenDataNames>();
    // The comparison is by identity of the open store, so names made from an earlier store are
    // replaced below and kept in the state for the next request.
    if (names && names->madeFrom(open)) return names;
    names = std::make_shared<const lang::OpenDataNames>(open);
    state.set<lang::OpenDataNames>(names);
    return names;
}

// A place in the text: a UTF-8 byte offset from 0 to the text's length.
void refuseOffsetOutside(const core::PlaceParams& p, const std::string& source) {
    // An offset equal to the size passes, as a cursor after the last byte: in a 10-byte script 0
    // to 10 are accepted, -1 and 11 are refused.
    if (p.offset < 0 || static_cast<uint64_t>(p.offset) > source.size())
        throw ServeError(core::EngineErrorCode::badRequest,
                         "The offset " + std::to_string(p.offset) + " lies outside the script, which has " +
                             std::to_string(source.size()) + " bytes.");
}

}  // namespace

void registerLangMethods(MethodRegistry& registry) {
    auto documents = std::make_shared<lang::AssistDocuments>();
    registry.registerMethod("script.check", Lane::direct, [](const core::JsonIn& params, RequestContext& context) -> core::Json {
        std::string source = params.object().required<std::string>("source");
        auto names = openDataNames(context.state());
        // The local shared pointer keeps the names alive during the check, which gets a plain
        // pointer into them, even if another request puts a new set into the state meanwhile.
        return lang::checkScript(source, names ? &names->names() : nullptr).toJson();
    });
    registry.registerMethod("fitness.check", Lane::direct, [](const core::JsonIn& params, RequestContext&) -> core::Json {
        std::string formula = params.object().required<std::string>("fitness");
        return lang::checkFitness(formula).toJson();
    });
    registry.registerMethod("script.complete", Lane::direct,
                            [documents](const core::JsonIn& params, RequestContext& context) -> core::Json {
        auto p = params.as<core::PlaceParams>();
        auto source = documents->textOf(p);
        refuseOffsetOutside(p, *source);
        auto names = openDataNames(context.state());
        return lang::complete(*source, p.offset, names ? &names->assist() : nullptr).toJson();
    });
    registry.registerMethod("script.info", Lane::direct, [documents](const core::JsonIn& params, RequestContext&) -> core::Json {
        auto p = params.as<core::PlaceParams>();
        auto source = documents->textOf(p);
        refuseOffsetOutside(p, *source);
        return lang::info(*source, p.offset).toJson();
    });
    registry.registerMethod("reference", Lane::direct, [](const core::JsonIn&, RequestContext&) -> core::Json {
        return lang::referenceTopics().toJson();
    });
}

}  // namespace qm::engine
