#include "engine/study/AnalysisMethods.h"

#include <filesystem>
#include <set>

#include "core/messages/params/CompareParams.h"
#include "core/results/AnalyzeParams.h"
#include "core/results/ReportParams.h"
#include "core/results/WriteRunParams.h"
#include "engine/data/DataService.h"
#include "engine/data/DataTypes.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Condition.h"
#include "engine/out/Export.h"
#include "engine/out/Report.h"
#include "engine/out/StudyReport.h"
#include "engine/study/Breakdown.h"
#include "engine/study/Compare.h"
#include "engine/study/ConditionSplit.h"
#include "engine/study/DailyReturns.h"
#include "engine/study/EveryTryReport.h"
#include "engine/study/RunLoad.h"
#include "engine/study/TriesLog.h"

namespace qm::engine {

namespace {

using core::EngineErrorCode;

std::string amTrimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A skip reason in the protocol's form: a fragment that starts in lower case and has no full stop.
std::string amSkipReason(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The condition of a day split, checked; an empty one is "BAD_REQUEST", one that does not read
// "SCRIPT_ERROR" with its diagnostics and the first error in the message.
std::string amCheckedCondition(const std::string& condition, const core::RunFolder& run) {
    const std::string text = amTrimmed(condition);
    if (text.empty()) throw ServeError(EngineErrorCode::badRequest, "The condition to split the days by is empty.");
    std::vector<std::string> params;
    if (run.params)
        for (const auto& [name, value] : *run.params) params.push_back(name);
    auto check = lang::checkCondition(text, params);
    if (!check.ok) {
        std::string why = "The condition can’t be read";
        core::Json list = core::Json::array();
        for (const auto& d : check.diagnostics) {
            if (d.severity == core::Severity::error && list.empty()) why += ": " + d.message;
            list.push_back(d.toJson());
        }
        if (!why.empty() && why.back() != '.') why += ".";
        throw ServeError(EngineErrorCode::scriptError, why, core::Json{{"diagnostics", list}});
    }
    return text;
}

// The open data (or the store named), on which the condition reads its tickers.
std::shared_ptr<const data::OpenStore> amConditionData(const std::optional<std::string>& storePath,
                                                       RequestContext& context) {
    std::shared_ptr<const data::OpenStore> open = context.state().get<data::OpenStore>();
    if (storePath && (!open || open->path() != *storePath)) {
        try {
            open = data::OpenStore::open(*storePath, std::nullopt);
        } catch (const data::DataError& e) {
            throw ServeError(EngineErrorCode(e.code()), e.what());
        }
    }
    if (!open)
        throw ServeError(EngineErrorCode::noData, "Open the project’s data to split the run’s days by a condition.");
    return open;
}

// The store named by the request, or nothing with the reason it can't be read.
std::shared_ptr<const data::OpenStore> amStoreAt(const std::string& storePath, RequestContext& context,
                                                 std::string& unreadable) {
    context.throwIfCancelled();
    std::shared_ptr<const data::OpenStore> open = context.state().get<data::OpenStore>();
    if (open && open->path() == storePath) return open;
    std::error_code ec;
    if (!std::filesystem::exists(storePath, ec))
        throw ServeError(EngineErrorCode::notFound, "There is no data store at " + storePath + ".");
    try {
        return data::OpenStore::open(storePath, std::nullopt);
    } catch (const std::exception& e) {
        unreadable = e.what();
        return nullptr;
    }
}

// The data the run was made on, or a later version of it that extends it.
bool amHoldsRunData(const data::OpenStore& open, const core::RunFolder& run) {
    const auto& info = open.info();
    return info.fingerprint == run.manifest.dataFingerprint ||
           info.extendsFingerprint(run.manifest.dataFingerprint).has_value();
}

// The open data's quality findings for the doubtful trades, or why they can't be checked.
void amQuality(const std::shared_ptr<const data::OpenStore>& open, const std::string& unreadable,
               const core::RunFolder& run, RequestContext& context, study::BreakdownOptions& options) {
    if (!open) {
        options.doubtfulSkipped = "the data can’t be read to check the trades: " + amSkipReason(unreadable);
        return;
    }
    if (!amHoldsRunData(*open, run)) {
        options.doubtfulSkipped =
            "the run was made on other data than the data given, so that data’s quality report says nothing about "
            "its trades";
        return;
    }
    context.throwIfCancelled();
    options.quality = data::qualityOf(*open, INT64_MAX);
}

// Which tries ran on the run's data: the run's own version of the data entry, and, when the store
// at hand is of the same lineage, every version in that lineage (older ones the data grew from and
// newer ones that extend it). Tries on data of another lineage under the same entry name are left
// out.
study::FingerprintFilter amSameDataTries(const core::RunFolder& run, const data::OpenStore* lineage) {
    std::set<std::string> versions{run.manifest.dataFingerprint};
    if (lineage && amHoldsRunData(*lineage, run)) {
        const auto& info = lineage->info();
        versions.insert(info.fingerprint);
        if (info.extends)
            for (const auto& e : *info.extends) versions.insert(e.fingerprint);
    }
    return [versions = std::move(versions)](const std::string& fingerprint) { return versions.count(fingerprint) > 0; };
}

// Every try of the script on the data, from the project's tries log. A log that is missing, cut or
// edited is counted as it stands and reported by its status; one that can't be read at all leaves
// the tries out with the reason.
void amTries(const core::RunFolder& run, const core::TriesRef& ref, const data::OpenStore* lineage,
             RequestContext& context, core::RunBreakdown& breakdown) {
    context.throwIfCancelled();
    try {
        const study::TriesLog log(ref.log);
        std::vector<double> returns;
        for (const auto& r : study::DailyReturns::of(run).returns)
            if (r) returns.push_back(*r);
        breakdown.tries = study::everyTry(log, ref, run.url, amSameDataTries(run, lineage),
                                          study::deflateOverTries(std::move(returns)));
        breakdown.triesSkipped.reset();
    } catch (const study::TriesError& e) {
        breakdown.tries.reset();
        breakdown.triesSkipped = amSkipReason(e.what());
    }
}

core::RunBreakdown amAnalyze(const core::RunFolder& run, const std::optional<core::TriesRef>& tries,
                             const std::optional<std::string>& store, RequestContext& context) {
    study::BreakdownOptions options;
    options.checkCancel = [&context] { context.throwIfCancelled(); };
    options.triesSkipped = "no tries log was given";
    std::shared_ptr<const data::OpenStore> given;
    if (store) {
        std::string unreadable;
        given = amStoreAt(*store, context, unreadable);
        amQuality(given, unreadable, run, context, options);
    }
    auto breakdown = study::analyzeRun(run, options);
    if (tries) {
        // The lineage of the run's data is known from the store given, else from the open data.
        std::shared_ptr<const data::OpenStore> lineage = given ? given : context.state().get<data::OpenStore>();
        amTries(run, *tries, lineage.get(), context, breakdown);
    }
    return breakdown;
}

}  // namespace

void registerAnalysisMethods(MethodRegistry& registry) {
    registry.registerMethod("run.analyze", Lane::direct, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::AnalyzeParams>();
        const core::RunFolder run = study::loadRunFolder(p.dir);
        std::optional<std::string> condition;
        if (p.when) condition = amCheckedCondition(*p.when, run);
        auto breakdown = amAnalyze(run, p.tries, p.store, context);
        if (condition) {
            const auto open = amConditionData(p.store, context);
            context.throwIfCancelled();
            breakdown.when = study::splitByCondition(run, *open, *condition);
            if (open->info().fingerprint != run.manifest.dataFingerprint &&
                !open->info().extendsFingerprint(run.manifest.dataFingerprint))
                breakdown.when->note += " The condition was read on other data than the run was made on.";
        }
        return breakdown.toJson();
    });

    registry.registerMethod("run.compare", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::CompareParams>();
        const core::RunFolder a = study::loadRunFolder(p.a);
        const core::RunFolder b = study::loadRunFolder(p.b);
        return study::compareRuns(a, b).toJson();
    });

    registry.registerMethod("run.report", Lane::direct, [](const core::JsonIn& params, RequestContext& context) {
        auto p = params.as<core::ReportParams>();
        if (p.out.empty()) throw ServeError(EngineErrorCode::badRequest, "No file was given to write the report to.");
        if (!p.dir.empty() && out::isStudyFolder(p.dir)) return out::writeStudyReport(p.dir, p.out, p.script).toJson();
        const core::RunFolder run = study::loadRunFolder(p.dir);
        const auto breakdown = amAnalyze(run, p.tries, std::nullopt, context);
        return out::writeReport(run, breakdown, p.out, p.dataName, p.script).toJson();
    });

    registry.registerMethod("run.export", Lane::direct, [](const core::JsonIn& params, RequestContext&) {
        auto p = params.as<core::WriteRunParams>();
        if (p.out.empty()) throw ServeError(EngineErrorCode::badRequest, "No folder was given to export into.");
        const core::RunFolder run = study::loadRunFolder(p.dir);
        return out::exportRun(run, p.out, p.isPython()).toJson();
    });
}

}  // namespace qm::engine
