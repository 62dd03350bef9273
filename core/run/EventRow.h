#pragma once
// One row of "events.csv": a cash or position event (dividend, split, interest, fee, transfer…).
#include <optional>
#include <string>
#include <vector>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"
#include "core/run/RunCodes.h"
#include "core/run/RunLookups.h"
#include "core/values/Values.h"

namespace qm::core {

struct EventRow {
    std::optional<int64_t> strategy;
    int64_t seq = 0;
    Moment moment;
    EventKind kind = EventKind::dividend;
    std::optional<SecurityID> security;  // absent for an event about no security
    // The cash the event moves. A CORPORATE_ACTION_CLOSE's fill books the shares' proceeds; its
    // amount is only what the action paid beyond them (a cash merger's premium over the last
    // traded price), zero otherwise.
    Money amount;
    std::optional<Quantity> qty;  // the security's decimals; 0 decimals without a security

    static constexpr std::string_view fileName = "events.csv";
    static constexpr std::string_view header = "seq,date,kind,id,amount,qty";

    static EventRow read(const CSVFile::Row& row, const RunLookups& lookups);
    static std::vector<EventRow> readFile(const CSVFile& file, const RunLookups& lookups);
    // With `sink`, the bytes go to it in pieces as they are encoded (CSVWriter::streamTo) and the
    // answer is empty.
    static std::string fileBytes(const std::vector<EventRow>& rows, bool withStrategy = false,
                                 const CSVWriter::Sink& sink = nullptr);

    friend bool operator==(const EventRow&, const EventRow&) = default;
};

}  // namespace qm::core
