/*
 * Keeps a live trading account as a folder: a live.json of settings, two CSV ledgers for fills and
 * statement lines, pinned copies of run files, and copies of imported broker files.
 * AccountFolder::load reads the folder into memory, and making, importing, removing and restoring
 * work from that picture and write back through an atomic file write. Imports depend on
 * LiveMatcher to tell a new broker row from one already held. Fills are flagged as removed, not
 * deleted, so their numbers and contents stay known to later imports. Failures reach the caller as
 * ServeError, except that a broker file that can't be read becomes a problem in the report.
 */
#include "engine/live/LiveAccount.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/csv/CSVFile.h"
#include "core/csv/CSVWriter.h"
#include "core/io/Files.h"
#include "core/io/Sha256.h"
#include "core/io/StagedFolder.h"
#include "core/run/RunFolder.h"
#include "engine/data/Fingerprint.h"
#include "engine/data/Synth.h"
#include "engine/serve/RequestPath.h"
#include "engine/serve/ServeError.h"

namespace qm::engine::live {

namespace fs = std::filesystem;
using core::Day;
using core::EngineErrorCode;
using core::Json;
using core::Money;

namespace {

// Broker files larger than this are refused unread.
constexpr uintmax_t kMaxBrokerFileBytes = 64u << 20;

// Being [[noreturn]], this lets callers write a check as one line and go on as if the condition
// held, with no return after it.
[[noreturn]] void liveFail(const EngineErrorCode& code, std::string message) {
    throw ServeError(code, std::move(message));
}

std::string liveQuotedPath(const fs::path& p) { return "“" + p.string() + "”"; }

// True when `name` in `dir` is a regular file; a link there is refused, since an account folder
// holds plain files only.
bool livePlainFile(const fs::path& dir, std::string_view name) {
    // symlink_status looks at the entry itself and doesn't follow it, which is what makes a link
    // visible as a link. A missing file, or one whose status can't be read, gives false, and the
    // caller decides whether that matters: live.json is required, while the two ledgers may be
    // absent.
    fs::path p = dir / name;
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (ec || st.type() == fs::file_type::not_found) return false;
    if (st.type() == fs::file_type::symlink)
        liveFail(EngineErrorCode::badRequest, "The account’s " + std::string(name) + " is a link; a live account holds plain files.");
    if (st.type() != fs::file_type::regular)
        liveFail(EngineErrorCode::badRequest, "The account’s " + std::string(name) + " is not a file.");
    return true;
}

// Turns a system error into a refusal that names the path; other exceptions pass through
// unchanged.
std::string liveRead(const fs::path& path) {
    try {
        return core::readRegularFile(path);
    } catch (const std::system_error& e) {
        liveFail(EngineErrorCode::badRequest, "Can’t read " + liveQuotedPath(path) + ": " + e.code().message() + ".");
    }
}

// Starts at the day after `d`, so `d` is never the answer. From a Friday it steps over Saturday
// and Sunday and gives Monday.
Day liveWeekdayAfter(Day d) {
    int64_t n = d.daysSinceEpoch() + 1;
    while (Day::fromDaysSinceEpoch(n).weekday() > 5) ++n;
    return Day::fromDaysSinceEpoch(n);
}

Day liveWeekdayBefore(Day d) {
    int64_t n = d.daysSinceEpoch() - 1;
    while (Day::fromDaysSinceEpoch(n).weekday() > 5) --n;
    return Day::fromDaysSinceEpoch(n);
}

// Whether every security of the run trades on the US calendar.
bool liveOnUSCalendar(const core::RunFolder& run) {
    // A run without symbols counts as not on the US calendar, so it falls to the plain weekday
    // rule. A single symbol with another calendar does the same for the whole run.
    bool us = !run.symbols.empty();
    for (const auto& s : run.symbols) us = us && s.exchange.calendar() == "US";
    return us;
}

// The session after `d` where the data holds none: for a run on the US calendar, the next weekday
// its exchanges open (their market holidays skipped); otherwise the next weekday.
Day liveSessionAfter(Day d, const core::RunFolder& run) {
    if (!liveOnUSCalendar(run)) return liveWeekdayAfter(d);
    // The window opens one day after `d`, so `d` can't be returned, and reaches 15 days on, far
    // enough to pass a weekend joined to a holiday. The front of the list is the nearest session.
    const auto days = data::usTradingDays(Day::fromDaysSinceEpoch(d.daysSinceEpoch() + 1),
                                          Day::fromDaysSinceEpoch(d.daysSinceEpoch() + 15));
    return days.empty() ? liveWeekdayAfter(d) : data::dayOf(days.front());
}

// The session before `d`, the same way.
Day liveSessionBefore(Day d, const core::RunFolder& run) {
    if (!liveOnUSCalendar(run)) return liveWeekdayBefore(d);
    // The window mirrors the one above, from 15 days before `d` to the day before it, so here the
    // nearest session is the last in the list.
    const auto days = data::usTradingDays(Day::fromDaysSinceEpoch(d.daysSinceEpoch() - 15),
                                          Day::fromDaysSinceEpoch(d.daysSinceEpoch() - 1));
    return days.empty() ? liveWeekdayBefore(d) : data::dayOf(days.back());
}

// The last part of a folder's path, also when the path ends with "/".
std::string liveFolderName(const fs::path& p) {
    // A path such as "/x/acct/" has an empty filename after normalising; its parent is "/x/acct",
    // which gives "acct".
    fs::path n = p.lexically_normal();
    if (n.filename().empty()) n = n.parent_path();
    return n.filename().string();
}

// Changes ASCII letters only and ignores the locale, so the bytes of other UTF-8 characters pass
// through whole.
std::string liveUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The first 16 hex digits of the SHA-256, which is 64 bits of it: enough to tell imported files
// apart by content in their names.
std::string liveHex16(std::string_view bytes) {
    core::Sha256 h;
    h.bytes(bytes.data(), bytes.size());
    return h.hex().substr(0, 16);
}

// A file name made safe to keep inside the account: letters, digits, ".", "-" and "_" only, no
// leading dot, at most 80 bytes.
std::string liveSafeName(const std::string& name) {
    // Works byte by byte: "my fills (1).csv" becomes "my_fills__1_.csv", and a letter that takes
    // two bytes in UTF-8 becomes two underscores. What is left is plain ASCII, so cutting it by
    // bytes can't split a character.
    std::string out;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_';
        out += ok ? c : '_';
    }
    if (out.size() > 80) out.resize(80);
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out;
}

// Matches incoming rows against what the account holds. A row with a ref is the account's row
// with that ref; otherwise (or when the account has no such ref) it is an account row with the
// same content, each account row claimed at most once, in number order. Rows without a ref may
// also claim account rows whose ref this file does not carry.
class LiveMatcher {
public:
    // One row reduced to what matching needs: its content as a single string, and the broker's id,
    // empty when the row has none.
    struct Held {
        std::string key;
        std::string ref;
    };
    // The indexes stored here are positions in `held`, which callers fill in the order of the
    // account's rows. A returned index can therefore be used directly on the account's vector, as
    // long as rows are only appended while the matcher lives.
    LiveMatcher(const std::vector<Held>& held, const std::vector<Held>& incoming) {
        // The refs of the incoming file are gathered first, so that a held row whose ref appears
        // later in the file is kept for that row and isn't claimed by an earlier row without a
        // ref.
        std::set<std::string> fileRefs;
        for (const auto& i : incoming)
            if (!i.ref.empty()) fileRefs.insert(i.ref);
        for (size_t k = 0; k < held.size(); ++k) {
            if (held[k].ref.empty()) noRef_[held[k].key].push_back(k);
            else {
                // emplace keeps the first row when a ref occurs twice, so a ref always leads to
                // the lowest index that has it.
                byRef_.emplace(held[k].ref, k);
                if (!fileRefs.count(held[k].ref)) otherRef_[held[k].key].push_back(k);
            }
        }
    }
    // The index of the held row this incoming row is, or none when it is new.
    std::optional<size_t> match(const Held& in) {
        // Suppose the account holds row 0 without a ref and row 1 with ref A, both of content K.
        // Two incoming rows of content K without refs claim row 0, then row 1; a third is new. An
        // incoming row with ref B may claim row 0 but never row 1, since two different refs mean
        // two different fills.
        if (!in.ref.empty()) {
            // A match by ref uses nothing up: the same ref repeated in one file leads to the same
            // held row again.
            auto it = byRef_.find(in.ref);
            if (it != byRef_.end()) return it->second;
        }
        if (auto k = take(noRef_, in.key)) return k;
        if (in.ref.empty()) return take(otherRef_, in.key);
        return std::nullopt;
    }
    // Records a new row with its ref, so that a later row with that ref is the same one.
    void added(const Held& in, size_t index) {
        // A new row without a ref isn't recorded, so two identical rows without refs in one file
        // count as two separate fills. When that file comes again, both are held and each is
        // claimed once.
        if (!in.ref.empty()) byRef_.emplace(in.ref, index);
    }

private:
    static std::optional<size_t> take(std::map<std::string, std::vector<size_t>>& lists, const std::string& key) {
        auto it = lists.find(key);
        if (it == lists.end() || it->second.empty()) return std::nullopt;
        // The front is the lowest index, because the lists were filled in ascending order. Erasing
        // it is what stops a second row from claiming the same held row.
        size_t k = it->second.front();
        it->second.erase(it->second.begin());
        return k;
    }
    std::map<std::string, std::vector<size_t>> noRef_;
    std::map<std::string, std::vector<size_t>> otherRef_;
    std::map<std::string, size_t> byRef_;
};

// Two fills with equal keys count as the same content. The commission is left out, so a difference
// there doesn't make a new fill. The quantity is compared as text, so "10" and "10.0" would
// differ, while the price is compared in whole micros: 12.50 enters the key as 12500000.
std::string liveFillKey(const Day& date, const std::string& ticker, FillSide side, const std::string& qty, Money price) {
    return date.iso() + "|" + liveUpper(ticker) + "|" + std::string(sideText(side)) + "|" + qty + "|" +
           std::to_string(price.micros);
}

// The same idea for statement lines. Ticker case is ignored, while category and kind must agree
// exactly.
std::string liveLineKey(const Day& date, const std::string& category, const std::string& ticker, Money amount,
                        const std::string& kind) {
    return date.iso() + "|" + category + "|" + liveUpper(ticker) + "|" + std::to_string(amount.micros) + "|" + kind;
}

std::string liveDump(const Json& j) { return j.dump(2) + "\n"; }

// The atomic write leaves either the old file or the new one, never a partly written ledger. A
// failure here is reported as engineError, unlike a failed read, which is a badRequest.
void liveWrite(const fs::path& path, std::string_view bytes) {
    try {
        core::writeFileAtomically(path, bytes);
    } catch (const std::system_error& e) {
        liveFail(EngineErrorCode::engineError, "Can’t write " + liveQuotedPath(path) + ": " + e.code().message() + ".");
    }
}

core::RemovedFill liveRemovedOf(const AccountFill& f) {
    return core::RemovedFill{f.number, f.date.iso(), f.ticker, std::string(sideText(f.side)), f.qty, f.price};
}

core::LiveShow liveShowOf(const AccountFolder& a) {
    // Builds the reply from the loaded account, and also looks in its folder for the results of a
    // replay.
    core::LiveShow s;
    s.account = a.info;
    s.fills = a.activeFills();
    s.statement = int64_t(a.statement.size());
    // The latest fill by date among those not removed. On equal dates the later row wins, because
    // the test replaces `last` unless the new date is earlier.
    const AccountFill* last = nullptr;
    for (const auto& f : a.fills) {
        if (f.removed) s.removed.push_back(liveRemovedOf(f));
        else if (!last || !(f.date < last->date)) last = &f;
    }
    if (last)
        s.lastFill = std::string(sideText(last->side)) + " " + last->qty + " " + last->ticker + " at " +
                     last->price.description() + " on " + last->date.iso();
    std::error_code ec;
    // Tracking is read only when a replay with a manifest is present, so a tracking file left
    // without its replay isn't shown.
    s.replay = fs::exists(a.dir / "replay" / "manifest.json", ec);
    if (s.replay && fs::is_regular_file(a.dir / "tracking.json", ec)) {
        try {
            s.tracking = core::readJson<core::LiveTracking>(core::readRegularFile(a.dir / "tracking.json"));
        } catch (const std::exception&) {
            // An unreadable or malformed tracking file is left out, so the reply still reads; the
            // next replay writes it again.
        }
    }
    return s;
}

void liveCheckNumbers(const std::vector<int64_t>& numbers, const AccountFolder& a) {
    // Removed fills count as held here too, which restoring needs. Callers run this before they
    // change anything, so one unknown number refuses the whole request.
    std::set<int64_t> held;
    for (const auto& f : a.fills) held.insert(f.number);
    for (int64_t n : numbers)
        if (!held.count(n)) liveFail(EngineErrorCode::badRequest, "The account has no fill numbered " + std::to_string(n) + ".");
}

}  // namespace

// ---- AccountFolder ------------------------------------------------------------------------

AccountFolder AccountFolder::load(const fs::path& dir) {
    // live.json comes first because it decides whether the folder is an account at all. A ledger
    // file that is absent leaves its vector empty, which is the state of an account before its
    // first import.
    AccountFolder a;
    a.dir = dir;
    if (!livePlainFile(dir, kLiveJson))
        liveFail(EngineErrorCode::notFound, liveQuotedPath(dir) + " is not a live account: it has no live.json.");
    try {
        a.info = core::readJson<core::LiveAccountInfo>(liveRead(dir / kLiveJson));
    } catch (const core::JsonError& e) {
        liveFail(EngineErrorCode::badRequest, "The account’s live.json can’t be read: " + std::string(e.what()));
    }
    try {
        if (livePlainFile(dir, kInputFills)) {
            auto csv = core::CSVFile::fromBytes(std::string(kInputFills), liveRead(dir / kInputFills), kAccountFillsHeader);
            // The cell indexes must follow the column order that fillsBytes writes. An unknown
            // side or an empty quantity fails the whole load, so no row is dropped silently.
            a.fills = csv.rows([](const core::CSVFile::Row& r) {
                AccountFill f;
                f.number = r.int64(0);
                f.date = r.day(1);
                f.ticker = std::string(r.cell(2));
                std::string_view side = r.cell(3);
                if (side == "BUY") f.side = FillSide::buy;
                else if (side == "SELL") f.side = FillSide::sell;
                else r.fail("unknown value `" + std::string(side) + "`");
                f.qty = std::string(r.cell(4));
                // The message counts columns from 1, so cell 4 is column 5.
                if (f.qty.empty()) r.fail("column 5 is empty");
                f.price = r.money(5);
                f.commission = r.money(6);
                f.removed = r.boolean(7);
                f.ref = std::string(r.cell(8));
                return f;
            });
        }
        if (livePlainFile(dir, kInputStatement)) {
            auto csv = core::CSVFile::fromBytes(std::string(kInputStatement), liveRead(dir / kInputStatement),
                                                kAccountStatementHeader);
            a.statement = csv.rows([](const core::CSVFile::Row& r) {
                AccountStatementLine s;
                s.number = r.int64(0);
                s.date = r.day(1);
                s.category = std::string(r.cell(2));
                s.ticker = std::string(r.cell(3));
                s.amount = r.money(4);
                s.kind = std::string(r.cell(5));
                s.ref = std::string(r.cell(6));
                return s;
            });
        }
    } catch (const core::RunFileError& e) {
        liveFail(EngineErrorCode::badRequest, "The account’s " + std::string(e.what()));
    }
    for (size_t i = 1; i < a.fills.size(); ++i)
        if (a.fills[i].number <= a.fills[i - 1].number)
            liveFail(EngineErrorCode::badRequest, "The account’s input_fills.csv, line " + std::to_string(i + 2) +
                                                      ": the fill numbers do not rise");
    return a;
}

// An account whose live.json names no currency is taken to be in US dollars.
core::Currency AccountFolder::currency() const { return info.currency.value_or(core::Currency::usd()); }

int64_t AccountFolder::activeFills() const {
    return int64_t(std::count_if(fills.begin(), fills.end(), [](const AccountFill& f) { return !f.removed; }));
}

// Writes removed fills as well, with their flag set. Leaving them out would let the next import of
// the same broker file add them again as new.
std::string AccountFolder::fillsBytes() const {
    core::CSVWriter w(std::string(kInputFills), kAccountFillsHeader);
    for (const auto& f : fills) {
        w.integer(f.number).day(f.date).text(f.ticker).text(sideText(f.side)).text(f.qty).money(f.price);
        w.money(f.commission).flag(f.removed).text(f.ref).endRow();
    }
    return w.take();
}

// The column order here must match the cells load reads for the statement, 0 to 6.
std::string AccountFolder::statementBytes() const {
    core::CSVWriter w(std::string(kInputStatement), kAccountStatementHeader);
    for (const auto& s : statement)
        w.integer(s.number).day(s.date).text(s.category).text(s.ticker).money(s.amount).text(s.kind).text(s.ref).endRow();
    return w.take();
}

// ---- live.new -----------------------------------------------------------------------------

namespace {

// The refusals of a run that can't be traded live, in the order the application checks them.
void liveCheckTradable(const core::RunFolder& run, const fs::path& dir, const OpenDataView& data) {
    // Throws through liveFail, so the first reason that applies is the one reported and the later
    // checks may assume the earlier ones passed.
    auto refuse = [](std::string sentence) { liveFail(EngineErrorCode::badRequest, std::move(sentence)); };
    std::error_code ec;
    if (run.config.portfolio || fs::exists(dir / "portfolio.json", ec))
        refuse("A live account trades one script for now: a broker fill doesn’t say which strategy of a portfolio it belongs to.");
    if (fs::exists(dir / "walkforward.json", ec))
        refuse("A walk-forward’s joined run changes its settings from window to window. Trade the script with the settings you chose.");
    if (!fs::exists(dir / "script.qlm", ec)) refuse("This run was made from a signals folder. A live account trades a script.");
    if (run.manifest.barMinutes) refuse("An intraday run can’t trade live: Quillmar makes no orders bar by bar.");
    if (run.config.flatAtClose())
        refuse("A strategy that’s flat at close can’t trade live: it exits at each session’s close, which next-session orders can’t do.");
    auto markets = run.config.markets();
    if (markets.holdsFutures())
        refuse("Futures can’t trade live yet: a broker reports each contract and each roll as trades of its own, which a live account doesn’t read.");
    if (markets.holdsForex()) refuse("Forex pairs can’t trade live: Quillmar reads no broker’s forex fills.");
    core::Currency currency = run.currency();
    // Indexes, forex symbols and the run's benchmark are exempt from the currency rule; any other
    // symbol priced in another currency refuses the run.
    for (const auto& s : run.symbols) {
        if (s.kind == core::SecurityKind::index || s.kind == core::SecurityKind::forex) continue;
        if (run.config.run.benchmark && *run.config.run.benchmark == s.id) continue;
        if (s.priceCurrency() != currency)
            refuse(s.name + " is priced in " + s.priceCurrency().rawValue() + " and the account is in " +
                   currency.rawValue() + ". A live account trades only securities in its own currency.");
    }
    if (run.assumptions.fill == core::FillTiming::sameCloseApprox)
        refuse("This script fills at the signal day’s own close, which leaves no orders to place. Change `fill` to next_open or next_close to trade it.");
    if (data.sealed) refuse("The project’s lockbox is sealed. A live account needs your newest data: reveal it first.");
}

}  // namespace

// Checks the request first, then the run, then the target folder, and only after that starts
// writing, so a refused request leaves nothing on disk.
core::LiveShow makeAccount(const NewAccount& request, const OpenDataView& data) {
    std::optional<Day> first;
    if (request.firstSession) {
        // A day that doesn't parse is refused, not replaced by the default below. The message
        // quotes at most 40 bytes of what was sent.
        first = calendarDay(*request.firstSession);
        if (!first)
            liveFail(EngineErrorCode::badRequest,
                     "`first_session` must be a day written YYYY-MM-DD, not `" + request.firstSession->substr(0, 40) + "`.");
    }
    if (request.cash && request.cash->micros <= 0)
        liveFail(EngineErrorCode::badRequest, "The starting cash must be a positive amount.");
    if (request.name) {
        const std::string& n = *request.name;
        // An empty name and one of nothing but spaces, tabs or line breaks both give npos, so one
        // test covers the two.
        const bool blank = n.find_first_not_of(" \t\r\n") == std::string::npos;
        // The cast to unsigned char matters where char is signed: the bytes of a letter such as é
        // would be negative there, fall below 0x20 and be refused as control characters.
        const bool control = std::any_of(n.begin(), n.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (blank) liveFail(EngineErrorCode::badRequest, "The account’s name is empty: give it a name.");
        if (control)
            liveFail(EngineErrorCode::badRequest,
                     "The account’s name holds a control character (a line break, a tab or a NUL): give it a name of plain text.");
    }
    std::error_code ec;
    if (!fs::is_directory(request.run, ec))
        liveFail(EngineErrorCode::notFound, "There is no run folder at " + liveQuotedPath(request.run) + ".");
    // Tested both ways round, since either folder inside the other would mix the account's files
    // with the run's.
    if (pathWithin(request.dir, request.run) || pathWithin(request.run, request.dir))
        liveFail(EngineErrorCode::badRequest, "A live account’s folder can’t lie inside its run’s folder, or hold it.");
    core::RunFolder run;
    try {
        run = core::RunFolder::read(request.run);
    } catch (const core::RunFileError& e) {
        liveFail(EngineErrorCode::badRequest, "The run can’t be read: " + std::string(e.what()));
    }
    liveCheckTradable(run, request.run, data);

    // The default is chosen from the best source at hand: the next session the data names, then
    // the session after its last day, then the session after the run's last day. It has to wait
    // until here because the last two need the run's calendar.
    if (!first) {
        if (data.nextSession) first = *data.nextSession;
        else if (data.lastDay) first = liveSessionAfter(*data.lastDay, run);
        else if (!run.daily.empty()) first = liveSessionAfter(run.daily.back().day, run);
        else liveFail(EngineErrorCode::noData, "Open the project’s data first.");
    }

    // An existing folder is accepted when it is empty.
    bool existed = fs::exists(request.dir, ec);
    if (existed && (!fs::is_directory(request.dir, ec) || !fs::is_empty(request.dir, ec)))
        liveFail(EngineErrorCode::badRequest,
                 liveQuotedPath(request.dir) + " already exists and isn’t empty: a live account needs a folder of its own.");

    core::LiveAccountInfo info;
    info.name = request.name && !request.name->empty() ? *request.name : liveFolderName(request.dir);
    info.firstSession = first->iso();
    // The day whose close holds the starting cash: the data's last day when the account starts right
    // after it, else the session before the first.
    const bool rightAfterData =
        data.lastDay && *data.lastDay < *first &&
        (data.nextSession ? !(*data.nextSession < *first) : !(liveSessionAfter(*data.lastDay, run) < *first));
    // Take US data that ends on a Thursday, with no holiday near and no next session named. A
    // first session on Friday comes right after the data, so the start is Thursday. A first
    // session on Monday leaves Friday in between, so the start is Friday, the session before it.
    info.start = (rightAfterData ? *data.lastDay : liveSessionBefore(*first, run)).iso();
    // Cash left out of the request is taken from the run's own starting cash.
    info.cash = request.cash.value_or(run.config.run.initialCashInForce());
    info.run = liveFolderName(request.run);
    info.currency = run.currency();
    if (fs::is_regular_file(request.run / "params.json", ec)) {
        try {
            Json p = core::parseJson(core::readRegularFile(request.run / "params.json"));
            // Anything but a JSON object is left out, and the account is then made without params.
            if (p.is_object()) info.params = std::move(p);
        } catch (const std::exception&) {
            // The run folder was read whole above, so its params file is sound.
        }
    }

    // The account is written in private and put in place whole: of several requests making an
    // account in one folder, one places its account and the others are told the folder was taken;
    // one that fails leaves the folder as it was.
    std::optional<core::StagedFolder> staged;
    // The optional lets the folder be constructed inside the try block and still live after it,
    // until place() is called.
    try {
        staged.emplace(request.dir);
    } catch (const std::system_error& e) {
        liveFail(EngineErrorCode::engineError,
                 "Can’t make the account folder " + liveQuotedPath(request.dir) + ": " + e.code().message() + ".");
    }
    const fs::path inside = staged->path();
    // Writes go to the staged folder, but an error names the path in the requested folder, the one
    // the caller knows.
    auto write = [&](const fs::path& name, std::string_view bytes) {
        try {
            core::writeFileAtomically(inside / name, bytes);
        } catch (const std::system_error& e) {
            liveFail(EngineErrorCode::engineError,
                     "Can’t write " + liveQuotedPath(request.dir / name) + ": " + e.code().message() + ".");
        }
    };
    std::error_code made;
    // Must exist before the loop below writes into it.
    fs::create_directory(inside / "pinned", made);
    if (made)
        liveFail(EngineErrorCode::engineError,
                 "Can’t make the account folder " + liveQuotedPath(request.dir) + ": " + made.message() + ".");
    // The account keeps its own copies, so later changes to the run's folder don't reach it. A
    // file the run lacks is skipped; script.qlm was already required by liveCheckTradable.
    for (const char* name : {"script.qlm", "params.json", "config.json", "assumptions.json", "manifest.json"}) {
        if (!fs::is_regular_file(request.run / name, ec)) continue;
        std::string bytes;
        try {
            bytes = core::readRegularFile(request.run / name);
        } catch (const std::system_error& e) {
            liveFail(EngineErrorCode::badRequest, "Can’t read " + liveQuotedPath(request.run / name) + ": " + e.code().message() + ".");
        }
        write(fs::path("pinned") / name, bytes);
    }
    write(kLiveJson, liveDump(info.toJson()));
    // Two different failures: an exception means the system refused the move, while false means
    // the folder was taken in the meantime.
    bool placed = false;
    try {
        placed = staged->place();
    } catch (const std::system_error& e) {
        liveFail(EngineErrorCode::engineError,
                 "Can’t put the account in " + liveQuotedPath(request.dir) + ": " + e.code().message() + ".");
    }
    if (!placed)
        liveFail(EngineErrorCode::badRequest,
                 liveQuotedPath(request.dir) + " was taken by another request while this account was made: it holds "
                 "other files now, so this account was not put there.");
    // Read back from its final place, so the reply describes what is on disk and the new files
    // have passed the same checks as in later loads.
    return liveShowOf(AccountFolder::load(request.dir));
}

core::LiveShow showAccount(const fs::path& dir) { return liveShowOf(AccountFolder::load(dir)); }

// ---- live.import --------------------------------------------------------------------------

core::LiveImportReport importFiles(const fs::path& dir, const std::vector<std::string>& files, const OpenDataView& data) {
    // Works on this copy in memory until every file has been read; the disk is touched only in the
    // commit at the end. A file that can't be used gets a problem in its own report and the others
    // go on.
    AccountFolder a = AccountFolder::load(dir);
    std::optional<Day> first = calendarDay(a.info.firstSession);
    // Numbering goes on from the last row, removed or not: if fill 7 is the last and was removed,
    // the next is still 8. A number therefore never comes to mean another fill.
    int64_t nextFill = a.fills.empty() ? 1 : a.fills.back().number + 1;
    int64_t nextLine = a.statement.empty() ? 1 : a.statement.back().number + 1;
    struct Copy {
        std::string name;
        std::string bytes;
    };
    std::vector<Copy> copies;
    core::LiveImportReport report;

    for (const auto& text : files) {
        core::LiveImportReport::FileReport fr;
        fr.file = text;
        fr.format = std::string(formatCode(BrokerFormat::unknown));
        fs::path path(text);
        std::error_code ec;
        std::string bytes;
        // An empty or relative path is settled without asking the disk. Unlike the account's own
        // files, a link is followed here, so a link to a regular file is accepted.
        const fs::file_type kind = text.empty() || !path.is_absolute() ? fs::file_type::none : fs::status(path, ec).type();
        if (kind != fs::file_type::regular) {
            // A folder, a pipe or a device where the file should be is refused without opening it.
            const bool nothing = kind == fs::file_type::not_found || kind == fs::file_type::none;
            fr.problems.push_back({0, text.empty()          ? "no file was named"
                                      : !path.is_absolute() ? "the path is not absolute"
                                      : nothing             ? "there is no file here"
                                                            : "it is not a regular file"});
            report.files.push_back(std::move(fr));
            continue;
        }
        // The limit is 67,108,864 bytes, and a file of exactly that size passes. Asking for the
        // size first keeps a huge file out of memory.
        if (fs::file_size(path, ec) > kMaxBrokerFileBytes) {
            fr.problems.push_back({0, "the file is larger than 64 MB, more than a broker file holds"});
            report.files.push_back(std::move(fr));
            continue;
        }
        try {
            bytes = core::readRegularFile(path);
        } catch (const std::system_error& e) {
            fr.problems.push_back({0, "the file can’t be read: " + e.code().message()});
            report.files.push_back(std::move(fr));
            continue;
        }
        BrokerFileContent content = readBrokerFile(bytes, a.currency());
        fr.format = std::string(formatCode(content.format));
        fr.skipped = content.skipped;
        fr.problems = content.problems;

        // Fills.
        std::vector<LiveMatcher::Held> held, incoming;
        for (const auto& f : a.fills) held.push_back({liveFillKey(f.date, f.ticker, f.side, f.qty, f.price), f.ref});
        for (const auto& f : content.fills) incoming.push_back({liveFillKey(f.date, f.ticker, f.side, f.qty, f.price), f.ref});
        LiveMatcher fillMatcher(held, incoming);
        std::optional<Day> lastWaiting;
        for (size_t i = 0; i < content.fills.size(); ++i) {
            const BrokerFill& f = content.fills[i];
            // Both date checks come before matching, so a row outside the range claims no held
            // row. The first session itself is inside.
            if (first && f.date < *first) {
                ++fr.beforeFirstSession;
                continue;
            }
            // A fill newer than the data isn't stored, just counted. With data up to Tuesday and
            // fills on Wednesday and Thursday, two are waiting and waitingUntil is Thursday;
            // importing the file again once the data reaches that day adds them.
            if (data.lastDay && *data.lastDay < f.date) {
                ++fr.waiting;
                if (!lastWaiting || *lastWaiting < f.date) lastWaiting = f.date;
                continue;
            }
            // A removed fill still matches and stays removed, so importing the same file again
            // doesn't bring it back.
            if (auto k = fillMatcher.match(incoming[i])) {
                if (a.fills[*k].removed) ++fr.removedEarlier;
                else ++fr.already;
                // A fill first read without the broker's id takes it on, so that another fill
                // of the same content with another id is seen to be a fill of its own.
                if (a.fills[*k].ref.empty() && !f.ref.empty()) {
                    a.fills[*k].ref = f.ref;
                    fillMatcher.added(incoming[i], *k);
                }
                continue;
            }
            AccountFill n{nextFill++, f.date, f.ticker, f.side, f.qty, f.price, f.commission, false, f.ref};
            // The index is taken before push_back, while size() is still the place the new row
            // will get.
            fillMatcher.added(incoming[i], a.fills.size());
            a.fills.push_back(std::move(n));
            ++fr.added;
        }
        if (lastWaiting) fr.waitingUntil = lastWaiting->iso();

        // Statement lines.
        std::vector<LiveMatcher::Held> heldLines, incomingLines;
        for (const auto& s : a.statement)
            heldLines.push_back({liveLineKey(s.date, s.category, s.ticker, s.amount, s.kind), s.ref});
        for (const auto& s : content.statement)
            incomingLines.push_back({liveLineKey(s.date, s.category, s.ticker, s.amount, s.kind), s.ref});
        LiveMatcher lineMatcher(heldLines, incomingLines);
        // Statement lines go through the same steps as fills, except that none has to wait for
        // data: a line dated after the last day is stored at once.
        for (size_t i = 0; i < content.statement.size(); ++i) {
            const StatementLine& s = content.statement[i];
            if (first && s.date < *first) {
                ++fr.skipped["statement line before the first session"];
                continue;
            }
            if (auto k = lineMatcher.match(incomingLines[i])) {
                ++fr.statementAlready;
                if (a.statement[*k].ref.empty() && !s.ref.empty()) {
                    a.statement[*k].ref = s.ref;
                    lineMatcher.added(incomingLines[i], *k);
                }
                continue;
            }
            // As with fills, this must come before the push_back for the index to be right.
            lineMatcher.added(incomingLines[i], a.statement.size());
            a.statement.push_back({nextLine++, s.date, s.category, s.ticker, s.amount, s.kind, s.ref});
            ++fr.statementAdded;
        }

        // A recognised file with at least one row is kept, even when its rows were all held
        // already. The braces evaluate left to right, so the hash is taken before the bytes are
        // moved away.
        if (content.format != BrokerFormat::unknown && (!content.fills.empty() || !content.statement.empty()))
            copies.push_back({liveHex16(bytes) + "-" + liveSafeName(path.filename().string()), std::move(bytes)});
        report.files.push_back(std::move(fr));
    }
    report.fills = a.activeFills();
    report.statement = int64_t(a.statement.size());

    // Commit: the copies first, then the statement, then the fills. When the fills can't be
    // written, the statement goes back to what it was, so the account never holds half an import.
    std::error_code ec;
    // The name begins with a hash of the content, so a copy already there under that name is taken
    // to be the same file and isn't written again.
    if (!copies.empty()) {
        fs::create_directories(dir / "imports", ec);
        for (const auto& c : copies)
            if (!fs::exists(dir / "imports" / c.name, ec)) liveWrite(dir / "imports" / c.name, c.bytes);
    }
    std::optional<std::string> oldStatement;
    // The old bytes are kept for the undo below; no value means there was no statement file, and
    // undoing then means deleting the new one.
    if (livePlainFile(dir, kInputStatement)) oldStatement = liveRead(dir / kInputStatement);
    std::string newStatement = a.statementBytes();
    if (!oldStatement || *oldStatement != newStatement) liveWrite(dir / kInputStatement, newStatement);
    try {
        liveWrite(dir / kInputFills, a.fillsBytes());
    } catch (...) {
        // Restoring may fail too, but its exceptions are swallowed and remove() reports through
        // `undo`, so the final throw passes on the error from the fills.
        std::error_code undo;
        try {
            if (oldStatement) core::writeFileAtomically(dir / kInputStatement, *oldStatement);
            else fs::remove(dir / kInputStatement, undo);
        } catch (const std::exception&) {
            // The fills' own failure is the one to report.
        }
        throw;
    }
    return report;
}

// ---- live.remove / live.restore -----------------------------------------------------------

core::LiveRemoved removeFills(const fs::path& dir, const std::vector<int64_t>& numbers) {
    AccountFolder a = AccountFolder::load(dir);
    liveCheckNumbers(numbers, a);
    std::set<int64_t> wanted(numbers.begin(), numbers.end());
    core::LiveRemoved r;
    // A number already removed is passed over without an error and isn't counted, so repeating a
    // request changes nothing and writes nothing.
    for (auto& f : a.fills)
        if (wanted.count(f.number) && !f.removed) {
            f.removed = true;
            ++r.removed;
        }
    if (r.removed > 0) liveWrite(dir / kInputFills, a.fillsBytes());
    r.fills = a.activeFills();
    return r;
}

core::LiveRestored restoreFills(const fs::path& dir, const std::vector<int64_t>& numbers) {
    // Stricter than removing: the loop below refuses the whole request if one number belongs to a
    // fill that isn't removed, and it runs before any flag changes.
    AccountFolder a = AccountFolder::load(dir);
    liveCheckNumbers(numbers, a);
    std::set<int64_t> wanted(numbers.begin(), numbers.end());
    // Only a removed fill can come back.
    for (const auto& f : a.fills)
        if (wanted.count(f.number) && !f.removed)
            liveFail(EngineErrorCode::badRequest,
                     "Fill " + std::to_string(f.number) + " was never removed, so there is nothing to restore.");
    core::LiveRestored r;
    for (auto& f : a.fills)
        if (wanted.count(f.number) && f.removed) {
            f.removed = false;
            ++r.restored;
        }
    if (r.restored > 0) liveWrite(dir / kInputFills, a.fillsBytes());
    r.fills = a.activeFills();
    // With five fills of which two are removed, restoring one gives 4 active and 1 removed.
    r.removed = int64_t(a.fills.size()) - r.fills;
    return r;
}

// ---- The replay's copies ------------------------------------------------------------------

std::vector<AccountFill> writeReplayInputs(const AccountFolder& account, const fs::path& replayDir,
                                           const TickerResolver& resolve) {
    // Fills whose ticker can't be resolved are left out of the replay's file and handed back, so
    // the caller can report them. Removed fills are dropped without being returned.
    std::vector<AccountFill> unresolved;
    core::CSVWriter w(std::string(kInputFills), kReplayFillsHeader);
    for (const auto& f : account.fills) {
        if (f.removed) continue;
        // The ticker is resolved as of the fill's own date, since the same ticker can belong to
        // different securities at different times.
        auto id = resolve(f.ticker, f.date);
        if (!id) {
            unresolved.push_back(f);
            continue;
        }
        // These columns differ from the account's own file: the resolved id stands third, where
        // the ticker was, the ticker moves to the end, and the removed flag and ref are gone. The
        // order must follow kReplayFillsHeader.
        w.integer(f.number).day(f.date).integer(*id).text(sideText(f.side)).text(f.qty).money(f.price);
        w.money(f.commission).text(f.ticker).endRow();
    }
    // Settings and statement lines are copied in full; the fills alone are filtered.
    liveWrite(replayDir / kLiveJson, liveDump(account.info.toJson()));
    liveWrite(replayDir / kInputFills, w.bytes());
    liveWrite(replayDir / kInputStatement, account.statementBytes());
    return unresolved;
}

}  // namespace qm::engine::live
