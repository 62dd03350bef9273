/*
 * Builds the texts of the tags that tell which data a run used and how it stood to the lockbox.
 * Each builder fills one value with the visible text, symbol, hover tip and spoken label, and sets
 * the warning style together with its symbol. Fingerprints are shortened by characters, and
 * library names come from a map keyed by the full fingerprint.
 */
#include "kit/Design/TagText.h"

#include "kit/Design/DateText.h"

namespace qm::kit {

namespace {
// The first n characters of UTF-8 text.
std::string tagPrefix(const std::string& s, size_t n) {
    // Each round takes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
    // splits a character; "é" is two bytes but counts once. Text shorter than n comes back whole.
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return s.substr(0, i);
}
}  // namespace

TagText TagText::fingerprint(const std::string& fp, bool differs) {
    TagText t;
    t.text = tagPrefix(fp, 8);
    if (differs) {
        t.symbol = "exclamationmark.triangle.fill";
        t.warning = true;
        t.help = "Made with other data than the project\u2019s open data (" + fp + ")";
        t.accessibility = "Other data, fingerprint " + t.text;
    } else {
        t.help = "Data fingerprint " + fp;
        t.accessibility = "Data fingerprint " + t.text;
    }
    return t;
}

std::string TagText::dataName(const std::string& fingerprint, const std::map<std::string, std::string>& dataNames) {
    const auto named = dataNames.find(fingerprint);
    return named != dataNames.end() ? named->second : std::string("Not in the library");
}

TagText TagText::data(const std::string& fp, bool differs, const std::map<std::string, std::string>& dataNames) {
    TagText t;
    const auto named = dataNames.find(fp);
    t.text = dataName(fp, dataNames);
    // With a library name as the tag's text, the tip gives the full fingerprint; without an entry
    // it gives only the first 8 characters.
    const std::string print = named != dataNames.end() ? fp : tagPrefix(fp, 8);
    if (differs) {
        t.symbol = "exclamationmark.triangle.fill";
        t.warning = true;
        t.help = "Made with other data than the project\u2019s open data.\nData fingerprint: " + print;
        t.accessibility = "Other data: " + t.text;
    } else {
        t.help = "Data fingerprint: " + print;
        t.accessibility = "Data: " + t.text;
    }
    // This goes in front of the finished tip, so it has to follow both branches above, which
    // assign the tip afresh.
    if (named == dataNames.end()) t.help = "No entry of the data library holds this data now.\n" + t.help;
    return t;
}

TagText TagText::lockbox(const core::LockboxStamp& stamp, const QLocale& locale) {
    TagText t;
    const std::string start = DateText::day(stamp.start, locale);
    if (stamp.state == core::LockboxState::sealed) {
        const std::string through = DateText::day(stamp.dataThrough, locale);
        t.text = "Through " + through;
        t.symbol = "lock.fill";
        t.help = "Made behind the lockbox: the data from " + start + ", and the " + std::to_string(stamp.embargoDays) +
                 " trading days before it, were held back";
        t.accessibility = "Behind the lockbox, data through " + through;
    } else {
        t.text = "Lockbox used";
        t.symbol = "lock.open.fill";
        t.warning = true;
        t.help = "Made on the data the lockbox held back from " + start;
        // The reveal day is optional, and the sentence ends cleanly without it.
        if (stamp.revealedAt) t.help += ", revealed " + DateText::day(*stamp.revealedAt, locale);
        t.accessibility = "Lockbox used";
    }
    return t;
}

}  // namespace qm::kit
