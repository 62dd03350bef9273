/*
 * Gives the message records a std::hash, one macro line per type. A file that keeps one of these
 * records in an unordered container must include this header before the container is first used,
 * because a specialisation has to be declared before anything instantiates it. A type may appear
 * only once here, and not at all if its own header already specialises the hash.
 */
#pragma once
// std::hash for the message records, so that they can be kept in unordered sets and maps.
// (Markets, SearchFitness and SearchMethod hash in their own headers.)
#include "core/messages/Bars.h"
#include "core/messages/ConversionOptions.h"
#include "core/messages/ConvertReport.h"
#include "core/messages/FitnessCheck.h"
#include "core/messages/HashByJson.h"
#include "core/messages/ImportResult.h"
#include "core/messages/LockboxRequest.h"
#include "core/messages/LockboxSetting.h"
#include "core/messages/LockboxStamp.h"
#include "core/messages/Luck.h"
#include "core/messages/MonteCarlo.h"
#include "core/messages/OpenInfo.h"
#include "core/messages/PortfolioRun.h"
#include "core/messages/QualityReport.h"
#include "core/messages/RunSummary.h"
#include "core/messages/ScriptCheck.h"
#include "core/messages/SearchRange.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/SignalsResult.h"
#include "core/messages/TickerResolution.h"
#include "core/messages/WalkForwardSummary.h"

// These lines stand outside qm::core because std::hash cannot be specialised from within another
// namespace. An unordered container needs equal records to have equal hashes, so a record's
// operator== and its hash must keep agreeing when fields are added.
QM_HASH_BY_JSON(Span);
QM_HASH_BY_JSON(Diagnostic);
QM_HASH_BY_JSON(ParamInfo);
QM_HASH_BY_JSON(ScriptCheck);
QM_HASH_BY_JSON(FitnessCheck);
QM_HASH_BY_JSON(ImportIssue);
QM_HASH_BY_JSON(ImportReport);
QM_HASH_BY_JSON(ImportResult);
QM_HASH_BY_JSON(ConversionOptions);
QM_HASH_BY_JSON(ConvertReport);
QM_HASH_BY_JSON(CorporateAction);
QM_HASH_BY_JSON(Bars);
QM_HASH_BY_JSON(TickerResolution);
QM_HASH_BY_JSON(LineageEntry);
QM_HASH_BY_JSON(LockboxSetting);
QM_HASH_BY_JSON(LockboxRequest);
QM_HASH_BY_JSON(LockboxStamp);
QM_HASH_BY_JSON(OpenInfo);
QM_HASH_BY_JSON(QualityFinding);
QM_HASH_BY_JSON(QualityReport);
QM_HASH_BY_JSON(PortfolioRebalance);
QM_HASH_BY_JSON(PortfolioRun);
QM_HASH_BY_JSON(RunStatus);
QM_HASH_BY_JSON(RunCounts);
QM_HASH_BY_JSON(RunSummary);
QM_HASH_BY_JSON(SearchRange);
QM_HASH_BY_JSON(DeflatedSharpe);
QM_HASH_BY_JSON(BacktestOverfitting);
QM_HASH_BY_JSON(CorrelationSample);
QM_HASH_BY_JSON(Luck);
QM_HASH_BY_JSON(SearchSummary);
QM_HASH_BY_JSON(WalkForwardLuck);
QM_HASH_BY_JSON(WalkForwardSummary);
QM_HASH_BY_JSON(MonteCarlo);
QM_HASH_BY_JSON(SignalsResult);
