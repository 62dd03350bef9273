#pragma once
// What the runs of one script over the same open data read alike, kept once for all of them (a
// study's trials): each security's adjusted columns, and the run's day buckets (which securities
// have a bar on each run day). Like lang::SharedColumns, one store may be shared only by runs of
// one script over the same open store; the values are the same as a run would make alone. Safe to
// use from several threads at once. Once the bytes kept reach `maxBytes`, further entries are
// made by each run instead.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/Store.h"
#include "engine/sim/BucketItems.h"
#include "engine/lang/KeptCells.h"
#include "engine/lang/Plan.h"

namespace qm::engine::sim {

// Per run day k, items[start[k] .. start[k + 1]) are (sec, bar) of the run's securities with a bar
// that day, in security order; `lastBefore` per sec is its last bar before the first run day (-1:
// none).
// Most securities have their bars of the run one a day on consecutive run days: for those the
// bar of any run day follows from where the line starts. Per sec, `lineFrom` is the run day of
// its first bar in the run when its bars there lie so (-1 otherwise, and for a sec without bars
// in the run) and `lineBars` their count: it has bar lastBefore + 1 + (k - lineFrom) on run day k
// for k in [lineFrom, lineFrom + lineBars), and no other. The items of the other securities alone
// are offItems[offStart[k] .. offStart[k + 1]), as in `items`. Empty `lineFrom`: no security is
// taken as lined, and `offStart` and `offItems` are empty too.
struct DayBuckets {
    std::vector<uint32_t> start;
    BucketItems items;
    std::vector<int32_t> lastBefore;
    std::vector<int32_t> lineFrom, lineBars;
    std::vector<uint32_t> offStart;
    BucketItems offItems;
    // (date, sec) of every corporate action of the securities, sorted, without repeats: made with
    // the buckets by a run that reads them (empty otherwise), and the same for every run that
    // shares them, as the securities' actions are the store's.
    std::vector<std::pair<data::DayNumber, int>> actionDays;
    size_t bytes() const {
        return (start.size() + offStart.size()) * sizeof(uint32_t) + (items.size() + offItems.size()) * sizeof(items[0]) +
               (lastBefore.size() + lineFrom.size() + lineBars.size()) * sizeof(int32_t) + actionDays.size() * sizeof(actionDays[0]);
    }
};

// The day buckets of a run over `days` of securities whose bars fall on `dates` (each in time
// order); bars on days that aren't run days are left out, and of several bars on one day only the
// first is taken. The work is shared by up to `threads` threads; the buckets don't depend on it.
DayBuckets makeDayBuckets(const std::vector<data::DayNumber>& days, const std::vector<std::span<const data::DayNumber>>& dates,
                          size_t threads = 1);

// A scan's rank scores by run day (see the simulator's score rows): per run day k, `width`
// doubles from k * width, one per security of the run, written on the days the securities marked
// in `written` have a bar; other cells are never read. Read only once whole.
//
// Rows shared by the runs of a study are written by the runs side by side, in `chunks` parts
// (each a few securities' columns of every row): each part by the first run to take it, the others
// passing it over; a run reads the rows once every part is written.
struct ScoreRows {
    explicit ScoreRows(size_t cells, size_t chunks = 0);
    ~ScoreRows();
    ScoreRows(const ScoreRows&) = delete;
    ScoreRows& operator=(const ScoreRows&) = delete;
    double* data = nullptr;  // 64-byte aligned
    size_t cells = 0;
    std::vector<uint8_t> written;  // per security of the run: 1 where its scores were written

    size_t parts() const { return parts_; }
    // Whether every part is written.
    bool whole() const { return partsWritten_.load(std::memory_order_acquire) == parts_; }
    // Whether the calling run is the first to take part `p`, and so writes it.
    bool takePart(size_t p) {
        uint8_t free = kFree;
        return states_[p].compare_exchange_strong(free, kWriting, std::memory_order_acq_rel);
    }
    // Part `p`, taken by the calling run, is written (its stores ordered before this call).
    void partWritten(size_t p) {
        states_[p].store(kWritten, std::memory_order_release);
        partsWritten_.fetch_add(1, std::memory_order_acq_rel);
    }
    // Waits for the parts other runs took and write still; every part must have been taken.
    void waitWhole() const;

private:
    static constexpr uint8_t kFree = 0, kWriting = 1, kWritten = 2;
    size_t parts_ = 0;
    std::unique_ptr<std::atomic<uint8_t>[]> states_;
    std::atomic<size_t> partsWritten_{0};
};

// What a run's score rows are made of: its run days, its securities (by store index, in the run's
// order), the row width, and the rank score's column (the key of a node that depends on no param
// and reads only each security's own bars) read `late` bars late. Runs with equal keys and equal
// written securities make the same rows.
struct ScoreRowsKey {
    std::vector<data::DayNumber> days;
    std::vector<size_t> stores;
    size_t width = 0;
    std::string rank;
    int64_t late = 0;
    friend auto operator<=>(const ScoreRowsKey&, const ScoreRowsKey&) = default;
};

class SharedBars {
public:
    static constexpr size_t defaultMaxBytes = size_t{1} << 30;
    explicit SharedBars(size_t maxBytes = defaultMaxBytes) : maxBytes_(maxBytes) {}

    // The adjusted columns of the store's security `store`, made of the parts `parts` (a run's own
    // choice of columns); `make` builds them when no run has. Columns kept live as long as the
    // store, and what is returned for them owns none of it: its copies, made by every run on every
    // thread, share no count.
    std::shared_ptr<const lang::BarColumns> adjusted(size_t store, int parts, const std::function<lang::BarColumns()>& make);
    // The day buckets of a run over `days` reading the store's securities `stores` (in the run's
    // security order); `make` builds them when no run over the same days and securities has.
    std::shared_ptr<const DayBuckets> buckets(const std::vector<data::DayNumber>& days, const std::vector<size_t>& stores,
                                              const std::function<DayBuckets()>& make);

    // The score rows the runs with this key share, written for the same securities (`written`):
    // whole already, or written by the runs side by side in `parts` parts, made now by the first
    // run that asks. Null when rows with this key were made for other securities, or the bytes
    // kept would pass `maxBytes`: the run then writes rows of its own.
    std::shared_ptr<ScoreRows> sharedScoreRows(const ScoreRowsKey& key, const std::vector<uint8_t>& written, size_t parts);

    size_t bytes() const;

private:
    template <class T>
    struct Cell {
        std::once_flag once;
        std::shared_ptr<const T> value;
        std::atomic<const T*> made{nullptr};  // the value, once it is made
    };
    struct AdjustedHash {
        size_t operator()(const std::pair<size_t, int>& k) const { return k.first * 31 + static_cast<size_t>(k.second); }
    };
    const size_t maxBytes_;
    // Guards the maps, looked up by every run on every thread and added to only by the first ones:
    // the look-ups share it. The adjusted columns, looked up by every run for each security, are
    // found without it (it is taken only to add one). Cells are never removed.
    mutable std::shared_mutex mutex_;
    std::atomic<size_t> bytes_{0};
    lang::KeptCells<std::pair<size_t, int>, Cell<lang::BarColumns>, AdjustedHash> adjusted_;
    std::map<std::pair<std::vector<data::DayNumber>, std::vector<size_t>>, std::unique_ptr<Cell<DayBuckets>>> buckets_;
    std::map<ScoreRowsKey, std::shared_ptr<ScoreRows>> scoreRows_;
};

}  // namespace qm::engine::sim
