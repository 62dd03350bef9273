/*
 * Finds out whether a signals command uses later data by running it on the whole data and on
 * altered copies, then comparing the rows dated up to each cut day. runLookAhead picks the cut
 * days and owns a temporary work folder. For each copy lookAheadOnce writes the data, runs the
 * command through lookAheadSpawn and reads back its signals, which lookAheadCompare holds against
 * those of the whole data. The whole data has to run first, as the comparisons need its signals.
 * The runs go one after another, and a failed or cancelled run ends the check with a SignalsError.
 */
#include "engine/study/LookAhead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "core/csv/RunFileError.h"
#include "engine/data/DataTypes.h"
#include "engine/data/TextScan.h"
#include "engine/sim/SignalsFolder.h"
#include "engine/sim/SignalsInputs.h"
#include "engine/study/LookAheadData.h"

namespace qm::engine::study {

namespace {

namespace fs = std::filesystem;
using sim::SignalsError;

// How one run of the command ended: its exit status, or 128 plus the signal number when a signal
// ended it, and the end of its standard error.
struct LookAheadRun {
    int status = 0;
    bool timedOut = false;
    std::string err;
};

std::string lookAheadReplace(std::string text, const std::string& what, const std::string& with) {
    // The search goes on after the inserted text. Were it to start over, a replacement that itself
    // holds `what` would be replaced without end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Runs `command` with /bin/sh -c in `cwd`, collecting standard error (its last 16 KB).
LookAheadRun lookAheadSpawn(const std::string& command, const fs::path& cwd, const LookAheadControl& control) {
    int errPipe[2];
    // O_CLOEXEC closes both pipe ends when the shell starts. The copy that dup2 makes as standard
    // error doesn't carry the flag, so it is the one that stays open.
    if (pipe2(errPipe, O_CLOEXEC) != 0) throw SignalsError("ENGINE_ERROR", "The engine can’t start the signals command.");
    pid_t pid = fork();
    if (pid < 0) {
        close(errPipe[0]);
        close(errPipe[1]);
        throw SignalsError("ENGINE_ERROR", "The engine can’t start the signals command.");
    }
    if (pid == 0) {
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDWR);
        // The command reads an empty standard input and its standard output is dropped; only
        // standard error is collected.
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        dup2(errPipe[1], 2);
        // The codes 126 and 127 reach the parent as an ordinary exit status, so a failed start is
        // reported like a failed command. _exit leaves out the exit handlers and buffered output
        // the child inherited from the engine.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Set in both parent and child, so that the process group exists whichever of them runs first.
    // The kill(-pid) below depends on it.
    setpgid(pid, pid);
    // While the parent held its own write end open, the read below could never reach the end of
    // the pipe.
    close(errPipe[1]);
    LookAheadRun run;
    auto start = std::chrono::steady_clock::now();
    bool open = true, killed = false, cancelledRun = false;
    int status = 0;
    bool exited = false;
    while (!exited) {
        if (open) {
            pollfd p{errPipe[0], POLLIN, 0};
            // Waits 50 ms at most, so that exit, cancellation and the time limit are still checked
            // while the command is silent.
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = read(errPipe[0], buf, sizeof buf);
                if (n > 0) {
                    run.err.append(buf, size_t(n));
                    // Cut back to the last 16 KB only once it has grown past 32 KB, so that a
                    // talkative command doesn't cause an erase at each read.
                    if (run.err.size() > 32768) run.err.erase(0, run.err.size() - 16384);
                } else {
                    // The command can close its standard error and run on, so the loop then only
                    // sleeps between checks until it exits.
                    open = false;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) exited = true;
        if (!exited && !killed) {
            bool cancel = control.cancelled && control.cancelled();
            bool late = std::chrono::steady_clock::now() - start > control.timeLimit;
            if (cancel || late) {
                // The negative pid addresses the whole group, so that programs the shell started
                // stop as well. The loop still runs on until waitpid has collected the shell.
                kill(-pid, SIGKILL);
                killed = true;
                cancelledRun = cancel;
                // When both hold at once, cancellation wins and the run isn't reported as too
                // slow.
                run.timedOut = late && !cancel;
            }
        }
    }
    // Whatever the program left in the pipe (children that outlived it hold it no longer than this).
    if (open) {
        // A child that outlived the shell may still hold the write end. A blocking read would wait
        // for it, whereas this one ends as soon as the pipe is empty.
        fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while ((n = read(errPipe[0], buf, sizeof buf)) > 0) run.err.append(buf, size_t(n));
    }
    close(errPipe[0]);
    if (killed) kill(-pid, SIGKILL);
    if (cancelledRun) throw SignalsError("CANCELLED", "The request was cancelled.");
    // The loop lets up to 32 KB stand and the drain above adds more, so the final cut is made
    // here.
    if (run.err.size() > 16384) run.err.erase(0, run.err.size() - 16384);
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return run;
}

std::string lookAheadCopyWords(const DataCopy& c) {
    std::string day = data::dayOf(c.day).iso();
    switch (c.kind) {
    case DataCopy::Kind::whole: return "the whole data";
    case DataCopy::Kind::cut: return "the data cut after " + day;
    case DataCopy::Kind::doubled: return "the data with prices after " + day + " doubled";
    case DataCopy::Kind::halved: return "the data with prices after " + day + " halved";
    }
    return "";
}

// An output of nothing but line feeds and spaces becomes empty here, so it adds no tail to the
// messages.
std::string lookAheadTrim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Runs the command on one copy of the data and reads the signals it wrote.
sim::SignalsFolder lookAheadOnce(const data::OpenStore& open, const core::LookAheadParams& p, const DataCopy& copy,
                                 const fs::path& work, int index, const LookAheadControl& control) {
    fs::path dataDir = work / ("data-" + std::to_string(index));
    fs::path outDir = work / ("out-" + std::to_string(index));
    if (!writeDataCopy(open, copy, dataDir, control.cancelled)) throw SignalsError("CANCELLED", "The request was cancelled.");
    // The paths go in quoted, so a space or quote in the temporary folder's path can't split the
    // argument.
    std::string command = lookAheadReplace(lookAheadReplace(p.command, "{data}", shellQuote(dataDir.string())), "{out}",
                                           shellQuote(outDir.string()));
    LookAheadRun run = lookAheadSpawn(command, fs::path(p.cwd), control);
    std::error_code ec;
    // Removed as soon as the command has ended, so that the copies of 19 runs don't pile up on
    // disk. A failed removal is no error here, since the work folder is deleted at the end anyway.
    fs::remove_all(dataDir, ec);
    std::string err = lookAheadTrim(run.err);
    std::string tail = err.empty() ? "" : "\n" + err;
    // Tested before the status: a run killed for its time has a non-zero status too, and would
    // otherwise be reported as a plain failure. The limit is held in milliseconds, so 600000 reads
    // as 600 s.
    if (run.timedOut)
        throw SignalsError("SIGNALS_ERROR", "The signals command ran longer than " +
                                                std::to_string(control.timeLimit.count() / 1000) + " s on " +
                                                lookAheadCopyWords(copy) + ", so it was stopped." + tail);
    if (run.status != 0)
        throw SignalsError("SIGNALS_ERROR", "The signals command failed on " + lookAheadCopyWords(copy) +
                                                " (exit status " + std::to_string(run.status) + ")." + tail);
    // Read failures are thrown again with the copy's description and the command's standard error,
    // so that the user can tell which run went wrong.
    try {
        sim::SignalsFolder f = sim::SignalsFolder::read(outDir);
        fs::remove_all(outDir, ec);
        return f;
    } catch (const SignalsError&) {
        throw SignalsError("SIGNALS_ERROR", "The signals command wrote no signals on " + lookAheadCopyWords(copy) +
                                                ": it must write entries_long.csv, entries_short.csv, exits_long.csv or "
                                                "exits_short.csv into {out}." + tail);
    } catch (const core::RunFileError& e) {
        throw SignalsError("SIGNALS_ERROR", "The signals command wrote a bad signals file on " + lookAheadCopyWords(copy) +
                                                ": " + e.what() + tail);
    }
}

// The first difference between the whole data's rows and a copy's, on and before `day`.
std::optional<core::LookAheadCheck::Cut> lookAheadCompare(const sim::SignalsFolder& whole, const sim::SignalsFolder& copy,
                                                          data::DayNumber day, core::LookAheadCopy kind) {
    using sim::SignalKind;
    for (SignalKind k : {SignalKind::entriesLong, SignalKind::entriesShort, SignalKind::exitsLong, SignalKind::exitsShort,
                         SignalKind::levels, SignalKind::universe}) {
        const sim::SignalFile* a = whole.file(k);
        const sim::SignalFile* b = copy.file(k);
        if (!a && !b) continue;
        // An absent file is compared as one without rows. A file that only one side wrote is
        // therefore a difference only if it has rows up to the day.
        static const std::vector<sim::SignalRow> none;
        const auto& ra = a ? a->rows : none;
        const auto& rb = b ? b->rows : none;
        // Counts the leading rows dated up to the cut day. It stops at the first later row, so it
        // relies on the rows being in date order.
        auto upTo = [&](const std::vector<sim::SignalRow>& rows) {
            size_t n = 0;
            while (n < rows.size() && data::dayNumber(rows[n].date.day) <= day) ++n;
            return n;
        };
        size_t na = upTo(ra), nb = upTo(rb);
        std::string file(sim::signalFileName(k));
        bool sameColumns = (a ? a->columns : std::vector<std::string>{}) == (b ? b->columns : std::vector<std::string>{});
        for (size_t i = 0; i < std::max(na, nb); ++i) {
            const sim::SignalRow* x = i < na ? &ra[i] : nullptr;
            const sim::SignalRow* y = i < nb ? &rb[i] : nullptr;
            // Matching rows are passed over only if the columns agree as well. With differing
            // columns, even a row for the same date and security is reported as having other
            // values.
            if (x && y && x->date == y->date && x->id == y->id && (!sameColumns || x->values == y->values)) {
                if (sameColumns) continue;
            }
            core::LookAheadCheck::Cut c;
            c.ok = false;
            c.copy = kind;
            c.file = file;
            std::string copyWords = kind == core::LookAheadCopy::cut ? "the cut data" : (kind == core::LookAheadCopy::doubled ? "the data with later prices doubled" : "the data with later prices halved");
            const sim::SignalRow* at = nullptr;
            std::string message;
            if (x && y && x->date == y->date && x->id == y->id) {
                at = x;
                message = "The row of " + x->date.iso() + " for security " + std::to_string(x->id) + " in " + file +
                          " has other values with " + copyWords + " than with the whole data.";
            } else if (x && (!y || x->date < y->date || (x->date == y->date && x->id < y->id))) {
                // Taking rows as ordered by date and then security, the smaller of the two is the
                // one the other side lacks. With securities 5, 7, 9 against 5, 9 on one date, the
                // second place compares 7 with 9, so the copy lacks 7.
                at = x;
                message = "The whole data gives a row of " + x->date.iso() + " for security " + std::to_string(x->id) +
                          " in " + file + " that " + copyWords + " doesn’t.";
            } else {
                at = y;
                message = copyWords + " gives a row of " + y->date.iso() + " for security " + std::to_string(y->id) +
                          " in " + file + " that the whole data doesn’t.";
                // copyWords starts in lower case for use inside a sentence, but here it opens one.
                message[0] = char(std::toupper(message[0]));
            }
            c.row = core::LookAheadCheck::Cut::Row{at->date, core::SecurityID{at->id}};
            c.message = message + " The command reads data from after the day it makes signals for.";
            return c;
        }
        // With no rows up to the day on either side the loop had nothing to compare, yet the
        // headers can still differ. No row is set, as there is none to point to.
        if (na == 0 && nb == 0 && !sameColumns && a && b) {
            core::LookAheadCheck::Cut c;
            c.ok = false;
            c.copy = kind;
            c.file = file;
            c.message = "The columns of " + file + " differ between the whole data and a copy.";
            return c;
        }
    }
    return std::nullopt;
}

// Counts entry and exit rows only. A folder holding just levels or universe rows gives 0, which
// runLookAhead refuses.
int64_t lookAheadRows(const sim::SignalsFolder& f) {
    int64_t n = 0;
    for (const auto& file : f.files)
        if (file.kind != sim::SignalKind::levels && file.kind != sim::SignalKind::universe) n += int64_t(file.rows.size());
    return n;
}

}  // namespace

// A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. Empty text gives '', which the shell still takes as one argument.
std::string shellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

core::LookAheadCheck runLookAhead(const data::OpenStore& open, const core::LookAheadParams& p, const LookAheadControl& control) {
    if (p.command.find("{data}") == std::string::npos || p.command.find("{out}") == std::string::npos)
        throw SignalsError("BAD_REQUEST", "The signals command must hold {data} and {out}.");
    std::error_code ec;
    // With an error code, a path that can't be looked up counts as missing and doesn't throw a
    // filesystem error.
    if (!fs::is_directory(p.cwd, ec))
        throw SignalsError("NOT_FOUND", "The folder " + p.cwd + " to run the signals command in doesn’t exist.");
    std::span<const data::DayNumber> days = open.tradingDays();
    if (days.size() < size_t(kLookAheadCutDays) + 2)
        throw SignalsError("BAD_REQUEST", "The open data has too few trading days for a look-ahead check.");

    // Cut days spread evenly over the data, none on its first or last day.
    std::vector<data::DayNumber> cuts;
    // The least number of days let through, 8, gives the indexes 8k/7 = 1 to 6: all different, and
    // short of the last index, 7. With 700 days they are 100, 200 and so on up to 600.
    for (int k = 1; k <= kLookAheadCutDays; ++k) cuts.push_back(days[days.size() * size_t(k) / (kLookAheadCutDays + 1)]);

    // A private work folder, removed afterwards.
    std::random_device rd;
    fs::path work = fs::temp_directory_path() / ("qlm-lookahead-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(work);
    // Removal sits in a destructor so that it also happens when a run throws. The error code keeps
    // the destructor itself from throwing.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } cleanup{work};

    // One run on the whole data and three for each cut day: 1 + 6 * 3 = 19.
    const int64_t total = 1 + int64_t(cuts.size()) * 3;
    int64_t done = 0;
    auto step = [&] {
        if (control.progress) control.progress(done, total);
    };
    step();
    sim::SignalsFolder whole = lookAheadOnce(open, p, DataCopy{DataCopy::Kind::whole, 0}, work, 0, control);
    ++done;
    step();
    core::LookAheadCheck check;
    check.rows = lookAheadRows(whole);
    // Empty results would match on every copy and pass the check without showing anything, so they
    // are refused.
    if (check.rows == 0)
        throw SignalsError("SIGNALS_ERROR", "The signals command wrote no signal rows from the whole data, so there is "
                                            "nothing to compare.");
    int index = 1;
    for (data::DayNumber day : cuts) {
        core::LookAheadCheck::Cut cut;
        cut.date = core::Moment{data::dayOf(day), std::nullopt};
        cut.ok = true;
        for (auto [kind, copyKind] : {std::pair{DataCopy::Kind::cut, core::LookAheadCopy::cut},
                                      std::pair{DataCopy::Kind::doubled, core::LookAheadCopy::doubled},
                                      std::pair{DataCopy::Kind::halved, core::LookAheadCopy::halved}}) {
            if (control.cancelled && control.cancelled()) throw SignalsError("CANCELLED", "The request was cancelled.");
            // Index 0 belongs to the whole data and each copy takes the next number, so no run
            // meets another's data or output folder.
            sim::SignalsFolder got = lookAheadOnce(open, p, DataCopy{kind, day}, work, index++, control);
            ++done;
            step();
            // Once a day has failed, its first difference is kept. The remaining copies are still
            // run, so progress reaches the total and a command that fails on one of them still
            // ends the check.
            if (!cut.ok) continue;
            if (auto diff = lookAheadCompare(whole, got, day, copyKind)) {
                // lookAheadCompare doesn't set the date, so it is filled in before the difference
                // replaces the day's entry.
                diff->date = cut.date;
                cut = *diff;
            }
        }
        check.cuts.push_back(cut);
    }
    size_t failed = check.failed().size();
    check.ok = failed == 0;
    check.message = check.ok ? "The signals on and before each of the " + data::grouped(static_cast<int64_t>(cuts.size())) +
                                   " cut days came out the same on every copy of the data: no sign of look-ahead."
                             : "The signals changed at " + data::grouped(static_cast<int64_t>(failed)) + " of " +
                                   data::grouped(static_cast<int64_t>(cuts.size())) +
                                   " cut days when later data was cut or changed: the command looks ahead.";
    return check;
}

}  // namespace qm::engine::study
