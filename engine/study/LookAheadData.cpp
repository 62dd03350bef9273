/*
 * Writes the open store as CSV files that a user's program can read. writeDataCopy works out the
 * last day to show and the price factor from the kind of copy, applies them while it walks the
 * securities, and then writes the remaining tables up to the same day. Small helpers turn amounts,
 * text and minutes into fields, and LookAheadFile turns failures to open or write into exceptions.
 * A cancelled call or an exception leaves a partial folder behind, which the caller has to
 * discard.
 */
#include "engine/study/LookAheadData.h"

#include <fstream>

#include "engine/data/DataTypes.h"
#include "engine/data/TextScan.h"

namespace qm::engine::study {

namespace {

using data::DayNumber;

// The string runs from the buffer's start to the end pointer that writeMicros returns, so no
// terminating null is needed.
std::string lookAheadDecimal(int64_t micros) {
    char text[24];
    return std::string(text, data::writeMicros(text, micros));
}

// Quotes a field only when it holds a comma, quote or line break. Inner quotes are doubled, so Big
// "A", small becomes "Big ""A"", small". Line breaks turn into spaces, which keeps each record on
// one line.
std::string lookAheadText(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += "\"\"";
        else if (c == '\n' || c == '\r') out += ' ';
        else out += c;
    }
    return out + "\"";
}

std::string lookAheadTime(int minute) {
    char text[16];
    return std::string(text, data::writeHhmm(text, minute));
}

// An output file that starts with its header row. Opened as binary, so that line feeds are written
// as they are.
class LookAheadFile {
public:
    LookAheadFile(const std::filesystem::path& path, const std::string& header) : out_(path, std::ios::binary) {
        if (!out_) throw std::filesystem::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
        out_ << header << '\n';
    }
    std::ofstream& out() { return out_; }
    // The stream remembers a failed write, so an error in an earlier row or in the last flush
    // shows up here. Without this call the destructor would close the file and the error would go
    // unnoticed.
    void close() {
        out_.close();
        if (!out_) throw std::runtime_error("writing the data copy failed");
    }

private:
    std::ofstream out_;
};

}  // namespace

bool writeDataCopy(const data::OpenStore& open, const DataCopy& copy, const std::filesystem::path& folder,
                   const std::function<bool()>& cancelled) {
    const data::Store& store = *open.store();
    std::filesystem::create_directories(folder);
    const bool cut = copy.kind == DataCopy::Kind::cut;
    // The earlier of the two days, so a cut day past the open store's last visible day can't bring
    // hidden bars into the copy.
    const DayNumber last = cut ? std::min(copy.day, open.through()) : open.through();
    const int64_t num = copy.kind == DataCopy::Kind::doubled ? 2 : 1;
    const int64_t den = copy.kind == DataCopy::Kind::halved ? 2 : 1;
    // Prices on the copy's day itself stay as they are; only later ones change. Halving rounds
    // halves away from zero: 5 gives 3, -5 gives -3 and 4 gives 2.
    auto price = [&](int64_t micros, DayNumber d) {
        if (copy.kind == DataCopy::Kind::whole || cut || d <= copy.day) return micros;
        int64_t v = micros * num;
        return den == 1 ? v : (v >= 0 ? (v + 1) / 2 : -((-v + 1) / 2));
    };
    const bool intraday = store.barMinutes() > 0;

    LookAheadFile secs(folder / "securities.csv", "id,name,kind,exchange,currency,sector,industry,tradable,point_value,tick,delisted,delist_reason");
    LookAheadFile tickers(folder / "tickers.csv", "id,ticker,from,to");
    LookAheadFile bars(folder / "bars.csv", intraday ? "id,date,time,open,high,low,close,volume" : "id,date,open,high,low,close,volume");
    LookAheadFile actions(folder / "actions.csv", "id,date,kind,num,den,amount,cash");
    std::optional<LookAheadFile> rolls;
    // The securities that got a row in securities.csv, kept for the series further down.
    std::vector<size_t> written;
    for (size_t i = 0; i < store.size(); ++i) {
        if (cancelled && cancelled()) return false;
        const data::SecurityInfo& s = store.security(i);
        data::BarColumns b = store.bars(i).through(last);
        // A security whose first bar comes after the last day is left out together with its
        // tickers, actions and series, so that its later listing doesn't show through them.
        if (b.empty()) continue;
        written.push_back(i);
        auto& so = secs.out();
        so << s.id.rawValue << ',' << lookAheadText(s.name) << ',' << data::upperAscii(data::kindWord(s.kind)) << ','
           << s.exchange << ',' << s.currency << ',' << lookAheadText(s.sector) << ',' << lookAheadText(s.industry) << ','
           << (s.tradable ? 1 : 0) << ',' << lookAheadDecimal(s.pointValue) << ','
           << (s.tick ? lookAheadDecimal(s.tick) : std::string()) << ',';
        // A later delisting would tell the program about the future, so both fields stay empty.
        // The lone comma in the other branch parts those two empty fields.
        if (s.delisting && s.delisting->date <= last) so << data::dayOf(s.delisting->date).iso() << ',' << lookAheadText(s.delisting->reason);
        else so << ',';
        so << '\n';
        for (const auto& t : s.tickers) {
            if (t.from > last) continue;
            tickers.out() << s.id.rawValue << ',' << lookAheadText(t.ticker) << ',' << data::dayOf(t.from).iso() << ',';
            // An end after the last day is left blank, so the ticker reads as still in use.
            if (t.to && *t.to <= last) tickers.out() << data::dayOf(*t.to).iso();
            tickers.out() << '\n';
        }
        // The bars are most of the copy: each line is written into a buffer without allocating.
        auto& bo = bars.out();
        // The write functions are given no buffer length, so a whole line has to fit in these 192
        // characters. Keep this in mind when adding a column.
        char line[192];
        for (size_t k = 0; k < b.size(); ++k) {
            DayNumber d = b.date[k];
            char* at = data::writeInteger(line, s.id.rawValue);
            *at++ = ',';
            at = data::writeIsoDay(at, d);
            *at++ = ',';
            if (intraday) {
                // A security without minutes in an intraday store gets minute 0, so that its rows
                // keep the column the header names.
                at = data::writeHhmm(at, b.minute.empty() ? 0 : b.minute[k]);
                *at++ = ',';
            }
            for (int64_t v : {b.open[k], b.high[k], b.low[k], b.close[k]}) {
                at = data::writeMicros(at, price(v, d));
                *at++ = ',';
            }
            // The volume is the same in all copies, as only prices go through price().
            at = data::writeInteger(at, b.volume[k]);
            *at++ = '\n';
            bo.write(line, at - line);
        }
        for (const auto& a : s.actions) {
            if (a.date > last) continue;
            if (a.kind == data::ActionKind::roll) {
                // Created at the first roll, so a store without any gets no rolls.csv.
                if (!rolls) rolls.emplace(folder / "rolls.csv", "id,date,contract,price,from");
                // Both roll prices follow the same rule as the bars of their date, so they stay in
                // line with the doubled or halved prices around them.
                rolls->out() << s.id.rawValue << ',' << data::dayOf(a.date).iso() << ',' << lookAheadText(a.contract) << ','
                             << lookAheadDecimal(price(a.price, a.date)) << ',' << lookAheadDecimal(price(a.from, a.date)) << '\n';
                continue;
            }
            auto& ao = actions.out();
            ao << s.id.rawValue << ',' << data::dayOf(a.date).iso() << ',' << data::actionWord(a.kind) << ',';
            // Each branch fills the four columns num, den, amount and cash. A split of 2 to 1 ends
            // in "2,1,,", a dividend puts its amount third, and the other kinds put any cash last.
            if (a.kind == data::ActionKind::split) ao << a.num << ',' << a.den << ",,";
            else if (a.kind == data::ActionKind::dividend) ao << ",," << lookAheadDecimal(a.amount) << ',';
            else ao << ",,," << (a.cash ? lookAheadDecimal(*a.cash) : std::string());
            ao << '\n';
        }
    }
    secs.close();
    tickers.close();
    bars.close();
    actions.close();
    if (rolls) rolls->close();

    if (!store.rates().empty()) {
        LookAheadFile f(folder / "rates.csv", "currency,date,rate");
        // Parts per million times 100, written as micros, come out as percent: 52500 ppm becomes
        // 5250000 micros, which is 5.25.
        for (const auto& r : store.rates())
            if (r.date <= last) f.out() << r.currency << ',' << data::dayOf(r.date).iso() << ',' << lookAheadDecimal(r.ppm * 100) << '\n';
        f.close();
    }
    // Sessions are written without a date, so the last day doesn't limit them.
    if (!store.sessions().empty()) {
        LookAheadFile f(folder / "sessions.csv", "exchange,open,close");
        for (const auto& s : store.sessions())
            f.out() << s.exchange << ',' << lookAheadTime(s.open) << ',' << lookAheadTime(s.close) << '\n';
        f.close();
    }
    if (!store.seriesNames().empty()) {
        LookAheadFile f(folder / "series.csv", "id,date,name,value");
        for (const auto& name : store.seriesNames())
            for (size_t i : written) {
                // Taken only for indexes in `written`, so no series row names a security that
                // securities.csv lacks.
                data::SeriesColumns c = store.series(name, i);
                for (size_t k = 0; k < c.date.size(); ++k)
                    if (c.date[k] <= last)
                        f.out() << store.security(i).id.rawValue << ',' << data::dayOf(c.date[k]).iso() << ','
                                << lookAheadText(name) << ',' << lookAheadDecimal(c.value[k]) << '\n';
            }
        f.close();
    }
    if (!store.members().empty()) {
        LookAheadFile f(folder / "members.csv", "index,id,from,to");
        for (const auto& m : store.members()) {
            if (m.from > last) continue;
            f.out() << lookAheadText(m.index) << ',' << m.id << ',' << data::dayOf(m.from).iso() << ',';
            // As with tickers, an end after the last day stays blank, so the copy doesn't give
            // away a later removal from the index.
            if (m.to && *m.to <= last) f.out() << data::dayOf(*m.to).iso();
            f.out() << '\n';
        }
        f.close();
    }
    return true;
}

}  // namespace qm::engine::study
