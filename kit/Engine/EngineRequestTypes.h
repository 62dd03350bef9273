#pragma once
// The argument and result records of the engine client's request methods.
#include <QString>
#include <optional>
#include <string>

#include "core/assist/ReferenceTopic.h"
#include "core/assist/ScriptCompletion.h"
#include "core/assist/ScriptInfo.h"
#include "core/messages/Bars.h"
#include "core/messages/BundleFiles.h"
#include "core/messages/ConversionOptions.h"
#include "core/messages/ConvertReport.h"
#include "core/messages/FitnessCheck.h"
#include "core/messages/ImportResult.h"
#include "core/messages/LiveImportReport.h"
#include "core/messages/LiveRemoved.h"
#include "core/messages/LiveShow.h"
#include "core/messages/LockboxRequest.h"
#include "core/messages/OpenInfo.h"
#include "core/messages/QualityReport.h"
#include "core/messages/RunSummary.h"
#include "core/messages/ScriptCheck.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/SignalsResult.h"
#include "core/messages/SynthPreset.h"
#include "core/messages/TickerResolution.h"
#include "core/messages/UpdateReport.h"
#include "core/messages/WalkForwardSummary.h"
#include "core/results/CapacityTest.h"
#include "core/results/ChoicesFunnel.h"
#include "core/results/ChoicesParams.h"
#include "core/results/ChoicesPick.h"
#include "core/results/DayChoices.h"
#include "core/results/EveryTry.h"
#include "core/results/Holdings.h"
#include "core/results/LookAheadCheck.h"
#include "core/results/NextOrders.h"
#include "core/results/OrderTemplate.h"
#include "core/results/RunChanges.h"
#include "core/results/RandomEntries.h"
#include "core/results/ReportWritten.h"
#include "core/results/ReproAllResult.h"
#include "core/results/ReproResult.h"
#include "core/results/RunChanges.h"
#include "core/results/RunBreakdown.h"
#include "core/results/ScanDays.h"
#include "core/results/ScanResult.h"
#include "core/results/StressTests.h"
#include "core/results/TablesWritten.h"
#include "core/results/TraceWritten.h"
#include "core/results/TriesRef.h"
#include "core/results/TriesReplies.h"
#include "core/results/TriesStatus.h"
#include "core/values/Day.h"
#include "core/values/JSONValue.h"
#include "core/values/Money.h"
#include "core/values/SecurityID.h"

namespace qm::core {
// Declared only: their members clash with Qt's keywords, so they are read where Qt's are not.
struct RunRequest;
struct SearchRequest;
struct WalkForwardRequest;
}  // namespace qm::core

namespace qm::kit {

// The data a job runs on, fixed when the job is asked for: the store under its lockbox, with the
// fingerprint it held then. The engine runs the job on exactly that data whatever it has open when
// the job's turn comes (a store opened for a later choice included), and fails the job when the
// store now holds other data; the job's result names the store and fingerprint it ran on.
struct JobData {
    QString store;
    std::optional<core::LockboxRequest> lockbox;
    std::optional<std::string> fingerprint;

    // The data an open store's description stands for: its store, the lockbox it was opened
    // behind and its fingerprint.
    static JobData of(const core::OpenInfo& open);
    // The job params' "data" member.
    core::Json toJson() const;
};

}  // namespace qm::kit
