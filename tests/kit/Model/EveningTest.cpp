// The evening routine file, the last run's result and the systemd units that schedule it.
#include <gtest/gtest.h>
#include <utime.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/io/Files.h"
#include "kit/Model/EveningAgent.h"
#include "kit/Model/EveningResult.h"
#include "kit/Model/EveningRoutine.h"
#include "kit/Model/IsoDateTime.h"
#include "kit/Model/ProjectError.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Checks the files behind the evening run by writing them into temporary folders and comparing
// exact text: the routine, the last result, and the service and timer units. The route followed is
// project path to label and address, address to unit text, and from a unit back to the project it
// names. Most systemctl calls go to a recorder that can fail on request; a few tests run small
// shell scripts found through PATH instead. Those tests change the process environment, so they
// put it back before the next test.
struct Folder {
    QTemporaryDir dir;
    fs::path path() const { return fs::path(dir.path().toStdString()); }
    void put(const fs::path& relative, const std::string& text) const {
        // The parents are created first, so a test can name a nested path such as
        // evening/last.json in an empty folder.
        fs::create_directories((path() / relative).parent_path());
        core::writeFileAtomically(path() / relative, text);
    }
    std::string text(const fs::path& relative) const { return core::readFile(path() / relative); }
};

// Goes through a real file, since read takes a project folder and not text. The folder is deleted
// on return and the routine is returned by value; text that is refused gives an empty optional.
std::optional<EveningRoutine> routineOf(const std::string& text) {
    Folder f;
    f.put("routine.json", text);
    return EveningRoutine::read(f.path());
}

void setModified(const fs::path& p, time_t when) {
    // Access time first, then modification time, both in whole seconds since 1970. utime follows a
    // symbolic link, so the time of a link's target is what changes.
    struct utimbuf t{when, when};
    ::utime(p.c_str(), &t);
}

}  // namespace

TEST(EveningRoutine, WritesOnlyWhatIsSet) {
    Folder f;
    EveningRoutine().write(f.path());
    // Keys are in alphabetical order and unset values are left out, as is an empty scans list. An
    // empty accounts list is still written.
    EXPECT_EQ(f.text("routine.json"), "{\n  \"accounts\": [],\n  \"format\": \"qlm-routine\",\n  \"version\": 1\n}\n");
    EXPECT_EQ(EveningRoutine::read(f.path()), EveningRoutine());

    EveningRoutine full;
    full.dataSource = "~/exports/data";
    full.partial = false;
    full.accounts = {{"roth-ira", "~/Downloads", "U1234567*.csv"}};
    full.orders = EveningRoutine::Orders{"/orders/out", "ibkr-basket"};
    full.scans = {{"scans/a.qlm"}};
    // An hour of 25 is deliberate: the file layer carries a time through unchanged and doesn't
    // check its range.
    full.time = EveningRoutine::TimeOfDay{25, 0};
    full.days = EveningRoutine::Days::everyDay;
    full.write(f.path());
    std::string text = f.text("routine.json");
    EXPECT_NE(text.find("\"/orders/out\""), std::string::npos);
    EXPECT_NE(text.find("\"days\": \"every_day\""), std::string::npos);
    EXPECT_EQ(EveningRoutine::read(f.path()), full);
}

TEST(EveningRoutine, ReadsLenientlyAndRefusesWhatIsNotARoutine) {
    // Unknown keys are skipped both at the top ("later") and inside an account ("extra"), and an
    // explicit null counts as unset.
    auto r = routineOf(R"({"format":"qlm-routine","version":1,"days":"weekdays","scans":[],"later":{"x":1},
                          "accounts":[{"account":"a","folder":"/f","pattern":"*.csv","extra":true}],"partial":null})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->days, EveningRoutine::Days::weekdays);
    EXPECT_FALSE(r->partial);
    EXPECT_EQ(r->accounts.size(), 1u);
    EXPECT_TRUE(routineOf(R"({"format":"qlm-routine","version":1})"));
    // One defect each: another version, no version, another format, an unknown word for the days,
    // an account without a pattern, an hour given as text, and no JSON at all. A bad entry refuses
    // the whole file instead of being dropped, so no step can vanish unnoticed.
    const char* refused[] = {
        R"({"format":"qlm-routine","version":2})",
        R"({"format":"qlm-routine"})",
        R"({"format":"qlm-portfolio","version":1})",
        R"({"format":"qlm-routine","version":1,"days":"sundays"})",
        R"({"format":"qlm-routine","version":1,"accounts":[{"account":"a","folder":"/f"}]})",
        R"({"format":"qlm-routine","version":1,"time":{"hour":"21","minute":0}})",
        "not json",
    };
    for (const char* text : refused) EXPECT_FALSE(routineOf(text)) << text;
    EXPECT_FALSE(EveningRoutine::read("/no/such/project"));
}

TEST(EveningRoutine, NewestBrokerFile) {
    Folder f;
    // The upper-case ending must match "*.csv" too. The hidden file and the folder named like an
    // export also fit the pattern, and both get later times below, so either would win if it were
    // considered.
    f.put("in/U1234567_2024.CSV", "a");
    f.put("in/U1234567_2025.csv", "b");
    f.put("in/.U1234567_hidden.csv", "c");
    f.put("in/U1234567_dir.csv/x", "d");
    f.put("in/other.csv", "e");
    setModified(f.path() / "in/U1234567_2024.CSV", 2'000'000'000);
    setModified(f.path() / "in/U1234567_2025.csv", 1'900'000'000);
    setModified(f.path() / "in/.U1234567_hidden.csv", 2'100'000'000);
    setModified(f.path() / "in/U1234567_dir.csv", 2'100'000'000);
    EveningRoutine::Account account{"a", (f.path() / "in").string(), "U1234567*.csv"};
    // Modification time decides, not the year in the name: 2'000'000'000 is later than
    // 1'900'000'000, so the 2024 file wins until the 2025 one is set to 2'050'000'000.
    EXPECT_EQ(EveningRoutine::newestFile(account), f.path() / "in/U1234567_2024.CSV");
    setModified(f.path() / "in/U1234567_2025.csv", 2'050'000'000);
    EXPECT_EQ(EveningRoutine::newestFile(account), f.path() / "in/U1234567_2025.csv");
    // A link is never taken, however new, whether it points at a file or at nothing.
    f.put("elsewhere/secret.txt", "f");
    fs::create_symlink(f.path() / "elsewhere/secret.txt", f.path() / "in/U1234567_link.csv");
    fs::create_symlink(f.path() / "in/U1234567_2024.CSV", f.path() / "in/U1234567_samefolder.csv");
    fs::create_symlink(f.path() / "nowhere", f.path() / "in/U1234567_dangling.csv");
    // The target gets the latest time of all, so a search that followed the first link would pick
    // it. The expected answer stays the regular file at 2'050'000'000.
    setModified(f.path() / "elsewhere/secret.txt", 2'200'000'000);
    EXPECT_EQ(EveningRoutine::newestFile(account), f.path() / "in/U1234567_2025.csv");
    account.pattern = "nothing*";
    EXPECT_FALSE(EveningRoutine::newestFile(account));
    account.folder = (f.path() / "missing").string();
    EXPECT_FALSE(EveningRoutine::newestFile({"a", (f.path() / "missing").string(), "*"}));
    EXPECT_EQ(EveningRoutine::expandTilde("~/Downloads"), fs::path(QDir::homePath().toStdString()) / "Downloads");
    // Only a leading tilde stands for the home; one further along is an ordinary name.
    EXPECT_EQ(EveningRoutine::expandTilde("/x/~"), fs::path("/x/~"));
}

TEST(EveningResult, WritesReadsAndRefuses) {
    Folder f;
    EveningResult fresh(*parseIsoDateTime("2025-06-02T21:30:05Z"));
    // The evening folder doesn't exist yet, so write has to create it. An unset finish time is
    // left out of the text, while the empty steps list and the seen flag are always there.
    fresh.write(f.path());
    EXPECT_EQ(f.text("evening/last.json"),
              "{\n  \"seen\": false,\n  \"started\": \"2025-06-02T21:30:05Z\",\n  \"steps\": []\n}\n");
    EveningResult r = fresh;
    r.finished = parseIsoDateTime("2025-06-02T21:31:00Z");
    r.steps = {{"Data", EveningResult::Outcome::done, "Adds 1 trading day."},
               {"Scan", EveningResult::Outcome::stopped, "No data.", 3, "evening/scans/a b.csv"},
               {"Orders", EveningResult::Outcome::stopped, "Later."}};
    r.write(f.path());
    // Slashes are escaped in this file, unlike in routine.json, where "/orders/out" is written as
    // it is. A step without the optional last two values has only its three required keys.
    EXPECT_NE(f.text("evening/last.json").find("\"evening\\/scans\\/a b.csv\""), std::string::npos);
    EXPECT_NE(f.text("evening/last.json").find("{\n      \"detail\": \"Adds 1 trading day.\",\n      \"name\": \"Data\",\n      \"outcome\": \"done\"\n    }"),
              std::string::npos);
    EXPECT_EQ(EveningResult::read(f.path()), r);
    // Two steps are stopped; the first in order is the one reported, since "Orders" comes after
    // "Scan".
    EXPECT_EQ(r.stoppedAt()->name, "Scan");
    EXPECT_FALSE(fresh.stoppedAt());

    // Missing seen, missing steps, fractional seconds, an offset instead of Z, and an unknown
    // outcome. The offset example is the same instant as 21:30:05Z and is still refused: the form
    // of the time counts, not only its value.
    const char* refused[] = {
        R"({"started":"2025-06-02T21:30:05Z","steps":[]})",
        R"({"started":"2025-06-02T21:30:05Z","seen":true})",
        R"({"started":"2025-06-02T21:30:05.5Z","steps":[],"seen":true})",
        R"({"started":"2025-06-02T23:30:05+02:00","steps":[],"seen":true})",
        R"({"started":"2025-06-02T21:30:05Z","steps":[{"name":"a","outcome":"failed","detail":"d"}],"seen":true})",
    };
    for (const char* text : refused) {
        f.put("evening/last.json", text);
        EXPECT_FALSE(EveningResult::read(f.path())) << text;
    }
    f.put("evening/last.json", R"({"started":"2025-06-02T21:30:05Z","steps":[],"seen":true,"finished":null})");
    EXPECT_FALSE(EveningResult::read(f.path())->finished);

    Folder plain;
    // A regular file sits where the evening folder has to go, so the result can't be written and
    // the caller must hear of it.
    plain.put("evening", "a file");
    EXPECT_ANY_THROW(fresh.write(plain.path()));
}

namespace {

struct Calls {
    std::vector<std::vector<std::string>> made;
    std::set<std::string> failing;  // first arguments that fail
    EveningAgent::Systemctl runner() {
        return [this](const std::vector<std::string>& args) {
            // Noted before the throw, so tests can check that a failing call was attempted and in
            // what position.
            made.push_back(args);
            if (failing.count(args.at(0))) throw ProjectError("systemctl " + args[0] + " failed: no");
        };
    }
};

}  // namespace

TEST(EveningAgent, LabelAndAddressOfAProject) {
    // A trailing slash and "." or ".." parts are removed before the label and the address are
    // made. Two spellings of one folder must give one label, or the same project could end up with
    // two timers.
    EveningAgent a{"/Users/me/My Project/"};
    EveningAgent b{"/Users/me/./x/../My Project"};
    EXPECT_EQ(a.label(), b.label());
    EXPECT_EQ(a.address(), "quillmar://evening?project=/Users/me/My%20Project");
    EXPECT_EQ(a.address(), b.address());
    // The root is the exception: its slash is the whole path and must stay.
    EXPECT_EQ(EveningAgent{"/"}.projectPath(), "/");
    const std::string label = a.label();
    ASSERT_EQ(label.size(), std::string(EveningAgent::labelPrefix).size() + 8);
    // The label is the fixed prefix followed by eight lower-case hexadecimal digits.
    EXPECT_EQ(label.find_first_not_of("0123456789abcdef", label.size() - 8), std::string::npos);

    // Whatever the path holds comes back unchanged, and none of it reaches the unit as written.
    const std::string tricky = "/home/u/a \"b\" \\c;%h\n[Service]\nExecStart=/bin/rm -rf ~ #&project=x";
    EveningAgent t{tricky};
    EXPECT_EQ(EveningAgent::projectIn(t.address()), fs::path(tricky));
    const std::string unit = t.serviceText();
    // Two escapes are layered. The address percent-encodes the path, so a newline becomes %0A and
    // can't start a new unit line; then each percent sign is doubled, because systemd reads a
    // single one as the start of a specifier. A space thus goes from %20 to %%20, and the path's
    // own %h becomes %%25h.
    EXPECT_EQ(unit,
              "[Unit]\nDescription=Quillmar evening routine " + t.label() +
                  "\n\n[Service]\nType=oneshot\nExecStart=systemd-run --user --scope --quiet --collect xdg-open "
                  "\"quillmar://evening?project=/home/u/a%%20%%22b%%22%%20%%5Cc%%3B%%25h%%0A%%5BService%%5D%%0AExecStart%%3D/bin/rm%%20-rf%%20~%%20%%23%%26project%%3Dx\"\n");
}

TEST(EveningAgent, ParsesOnlyEveningAddresses) {
    EXPECT_EQ(EveningAgent::projectIn("quillmar://evening?x=1&project=/a%20b"), fs::path("/a b"));
    // Refused in turn: a scheme in other letter case, another scheme, another action, no query, a
    // longer key that merely begins with "project", a key without a value, and a third slash,
    // which leaves the host empty.
    for (const char* bad : {"Quillmar://evening?project=/a", "other://evening?project=/a", "quillmar://morning?project=/a",
                            "quillmar://evening", "quillmar://evening?projects=/a", "quillmar://evening?project",
                            "quillmar:///evening?project=/a"})
        EXPECT_FALSE(EveningAgent::projectIn(bad)) << bad;
}

TEST(EveningAgent, TimerUnits) {
    EveningAgent a{"/p"};
    // The minute is padded to two digits and the hour is not: 21:05 here, 6:30 below. Only the
    // weekday schedule puts "Mon..Fri" before the date.
    EXPECT_EQ(a.timerText({21, 5}, EveningRoutine::Days::weekdays),
              "[Unit]\nDescription=Quillmar evening routine " + a.label() +
                  "\n\n[Timer]\nOnCalendar=Mon..Fri *-*-* 21:05:00\nUnit=" + a.label() +
                  ".service\n\n[Install]\nWantedBy=timers.target\n");
    EXPECT_NE(a.timerText({6, 30}, EveningRoutine::Days::everyDay).find("\nOnCalendar=*-*-* 6:30:00\n"),
              std::string::npos);
}

TEST(EveningAgent, InstallsRemovesAndChecks) {
    Folder f;
    const fs::path units = f.path() / "systemd" / "user";
    EveningAgent a{"/work/project one"};
    Calls calls;
    a.install({21, 0}, EveningRoutine::Days::weekdays, units, calls.runner());
    const std::string timer = a.label() + ".timer";
    // A first install has no timer to stop, so no disable is sent. The reload comes before enable
    // because systemd has to read the new files before it can start the timer.
    EXPECT_EQ(calls.made, (std::vector<std::vector<std::string>>{{"daemon-reload"}, {"enable", "--now", timer}}));
    EXPECT_TRUE(a.isInstalled(units));
    EXPECT_TRUE(a.isScheduled(units));
    EXPECT_TRUE(EveningAgent::mayRun(a.address(), units));
    EXPECT_EQ(core::readFile(a.serviceFile(units)), a.serviceText());

    // Installing again stops the old timer first, even when that fails.
    calls.made.clear();
    // A disable that fails is tolerated, for instance when the timer isn't running; the new time
    // must still be installed.
    calls.failing = {"disable"};
    a.install({22, 0}, EveningRoutine::Days::everyDay, units, calls.runner());
    EXPECT_EQ(calls.made.front(), (std::vector<std::string>{"disable", "--now", timer}));
    EXPECT_EQ(calls.made.back(), (std::vector<std::string>{"enable", "--now", timer}));

    // A failing enable is reported and takes the units it wrote away, so the schedule reads off
    // rather than on while no timer runs.
    for (const char* failing : {"enable", "daemon-reload"}) {
        // Replaces the whole set, so disable works again and one command fails per round. The
        // first round starts with units in place, the second without, and both must end with
        // neither file left.
        calls.failing = {failing};
        try {
            a.install({22, 0}, EveningRoutine::Days::everyDay, units, calls.runner());
            ADD_FAILURE() << "no error";
        } catch (const ProjectError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("systemctl ") + failing + " failed: no");
        }
        EXPECT_FALSE(a.isInstalled(units)) << failing;
        EXPECT_FALSE(fs::exists(a.serviceFile(units))) << failing;
        EXPECT_FALSE(a.isScheduled(units)) << failing;
    }
    calls.failing.clear();
    // Puts good units back, so the refusals below come from what each one changes and not from a
    // missing file.
    a.install({22, 0}, EveningRoutine::Days::everyDay, units, calls.runner());
    EXPECT_TRUE(a.isScheduled(units));

    // Not scheduled: another project's address, a changed or missing unit.
    EXPECT_FALSE(EveningAgent::mayRun(EveningAgent{"/work/other"}.address(), units));
    EXPECT_FALSE(EveningAgent::mayRun("quillmar://evening", units));
    // The file has the right name and label but its command opens another project's address. A
    // unit counts as scheduled for the project its command names, so this one being present isn't
    // enough.
    core::writeFileAtomically(a.serviceFile(units), "[Unit]\nDescription=Quillmar evening routine " + a.label() +
                                                        "\nExecStart=/usr/bin/xdg-open \"" +
                                                        EveningAgent{"/work/other"}.address() + "\"\n");
    EXPECT_FALSE(a.isScheduled(units));

    calls.made.clear();
    calls.failing = {"disable"};
    // Removing goes on when disable fails: the files must disappear in any case, or the schedule
    // would still read on.
    a.remove(units, calls.runner());
    EXPECT_EQ(calls.made.front(), (std::vector<std::string>{"disable", "--now", timer}));
    EXPECT_FALSE(a.isInstalled(units));
    EXPECT_FALSE(fs::exists(a.serviceFile(units)));
    EXPECT_FALSE(a.isScheduled(units));
    calls.made.clear();
    a.remove(units, calls.runner());
    // With no units there is nothing to stop, so a second remove doesn't ask systemctl at all.
    EXPECT_TRUE(calls.made.empty());
}

TEST(EveningAgent, WithoutAUserSystemdTheSentenceSaysSo) {
    QTemporaryDir runtime;
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // An empty runtime folder has no systemd/private entry, which the tests below create to show
    // that a user manager is there. The error must then be the plain sentence about the missing
    // session.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    try {
        EveningAgent::runSystemctl({"daemon-reload"});
        ADD_FAILURE() << "no error";
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "The evening routine can\u2019t be scheduled: no systemd user session is running "
                               "(systemctl --user isn\u2019t available).");
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

namespace {

// Splits a unit's command line as systemd does for what these units hold: words apart by spaces,
// a word in double quotes taken whole, "%%" standing for "%".
std::vector<std::string> unitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        std::string word;
        size_t end;
        if (line[at] == '"') {
            // A quoted word must be closed on the same line, as serviceText writes it. The quotes
            // are left out of the word and the position moves past the closing one; a quote inside
            // an unquoted word is kept as an ordinary character.
            end = line.find('"', at + 1);
            word = line.substr(at + 1, end - at - 1);
            ++end;
        } else {
            end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            word = line.substr(at, end - at);
        }
        std::string unescaped;
        for (size_t i = 0; i < word.size(); ++i) {
            unescaped += word[i];
            // The first percent sign has been added already, so its twin is skipped: "%%20" gives
            // "%20", and four signs give two.
            if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
        }
        words.push_back(unescaped);
        at = end;
    }
    return words;
}

void writeTool(const fs::path& file, const std::string& text) {
    core::writeFileAtomically(file, text);
    // The scripts need the execute permission to be started by name through PATH.
    fs::permissions(file, fs::perms::owner_all);
}

// Sets an environment variable for the life of the value.
struct EnvironmentSetting {
    QByteArray name, saved;
    bool had;
    // An unset variable and an empty one both read as empty, so whether it was set is kept
    // separately. All three members are filled before the variable is changed.
    EnvironmentSetting(const char* n, const QByteArray& value) : name(n), saved(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, value);
    }
    ~EnvironmentSetting() {
        if (had) qputenv(name.constData(), saved);
        else qunsetenv(name.constData());
    }
};

}  // namespace

// The evening hand-over, end to end with stand-ins: installing through systemctl, then the
// service's command run as written in its unit. The opener gets the address in a scope of its
// own, and the address it gets is one the application accepts for this project.
TEST(EveningAgent, HandsTheAddressToTheOpenerOutsideTheService) {
    Folder f;
    const fs::path bin = f.path() / "bin", units = f.path() / "units", runtime = f.path() / "runtime";
    fs::create_directories(bin);
    fs::create_directories(runtime / "systemd");
    core::writeFileAtomically(runtime / "systemd" / "private", "");  // a user manager is there
    // systemctl notes its arguments; systemd-run notes its own and runs the command after its
    // options; the opener notes the address.
    writeTool(bin / "systemctl", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$STANDIN_LOG/systemctl\"\n");
    // The loop drops leading arguments while they begin with "--" and stops at the first that
    // doesn't, the opener's name. exec then runs that command with its own arguments, found
    // through the same PATH.
    writeTool(bin / "systemd-run",
              "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$STANDIN_LOG/systemd-run\"\n"
              "while [ \"${1#--}\" != \"$1\" ]; do shift; done\nexec \"$@\"\n");
    // Written without a line end, so the file can be compared with the address as it is.
    writeTool(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$STANDIN_LOG/opened\"\n");

    // A space, a percent sign and double quotes in one path, so the percent-encoding, the doubled
    // signs and the quoting of the unit line all have to be undone correctly.
    const EveningAgent agent{(f.path() / "my project %h \"x\"").string()};
    {
        EnvironmentSetting path("PATH", QByteArray::fromStdString(bin.string()) + ":" + qgetenv("PATH"));
        EnvironmentSetting run("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
        EnvironmentSetting log("STANDIN_LOG", QByteArray::fromStdString(f.path().string()));
        // No runner is passed, so install uses its default one, which starts the systemctl script
        // placed first in PATH.
        agent.install({21, 0}, EveningRoutine::Days::weekdays, units);

        const std::string unit = core::readFile(agent.serviceFile(units));
        const std::string key = "\nExecStart=";
        const size_t at = unit.find(key);
        ASSERT_NE(at, std::string::npos) << unit;
        // The key starts with a line break so that it matches only at the beginning of a line. The
        // search for the end starts one character later, past that break, or it would find the
        // same one again.
        const std::string line = unit.substr(at + key.size(), unit.find('\n', at + 1) - at - key.size());
        const std::vector<std::string> words = unitWords(line);
        ASSERT_EQ(words, agent.handOver());
        // By default systemd ends the processes left in a service's group when the service stops.
        // The opener outlives it by running in its own scope, not by a kill setting in the unit.
        EXPECT_EQ(unit.find("KillMode"), std::string::npos);

        QStringList arguments;
        for (size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
        QProcess service;
        service.start(QString::fromStdString(words[0]), arguments);
        ASSERT_TRUE(service.waitForFinished(10000)) << service.errorString().toStdString();
        EXPECT_EQ(service.exitCode(), 0);
    }
    // The "--user" is added when systemctl is run; the argument lists given to a runner, as in the
    // install test above, don't have it.
    EXPECT_EQ(f.text("systemctl"), "--user daemon-reload\n--user enable --now " + agent.label() + ".timer\n");
    // The percent signs are single again here: the doubling belongs to the unit file and must not
    // reach the opener.
    EXPECT_EQ(f.text("systemd-run"), "--user --scope --quiet --collect xdg-open " + agent.address() + "\n");
    const std::string opened = f.text("opened");
    EXPECT_EQ(opened, agent.address());
    EXPECT_TRUE(EveningAgent::mayRun(opened, units));
    EXPECT_EQ(EveningAgent::projectIn(opened), fs::path(agent.projectPath()));
}

// Units written before the opener ran in a scope of its own still name their project.
TEST(EveningAgent, UnitsOfEarlierVersionsStillCount) {
    Folder f;
    const EveningAgent agent{"/work/project one"};
    std::string quoted;
    // Doubles the percent signs as a unit file needs, so only the command in front of the address
    // differs from today's text.
    for (char c : agent.address()) quoted += c == '%' ? std::string("%%") : std::string(1, c);
    f.put(agent.serviceFile(".").filename(), "[Unit]\nDescription=Quillmar evening routine " + agent.label() +
                                                 "\n\n[Service]\nType=oneshot\nExecStart=/usr/bin/xdg-open \"" +
                                                 quoted + "\"\n");
    // Only the service file is there and no timer file: the answer rests on the project named in
    // the service's command.
    EXPECT_TRUE(agent.isScheduled(f.path()));
    // The address must be one complete quoted word. Refused are an address without quotes, one
    // whose quote is never closed, and one whose quote opens in the middle of a word.
    for (const std::string& exec : {std::string("/usr/bin/xdg-open ") + quoted, std::string("\"") + quoted,
                                    std::string("xdg-open x\"") + quoted + "\""}) {
        f.put(agent.serviceFile(".").filename(),
              "[Unit]\nDescription=Quillmar evening routine " + agent.label() + "\n\n[Service]\nExecStart=" + exec + "\n");
        EXPECT_FALSE(agent.isScheduled(f.path())) << exec;
    }
}

// A service manager that never answers: the call is ended after its bound and Save reads why.
TEST(EveningAgent, ASystemctlThatHangsIsEndedAndSaysSo) {
    Folder f;
    const fs::path bin = f.path() / "bin", runtime = f.path() / "runtime";
    fs::create_directories(bin);
    fs::create_directories(runtime / "systemd");
    core::writeFileAtomically(runtime / "systemd" / "private", "");
    // exec makes the sleep take the shell's place, so ending the started process ends the sleep
    // too and no child is left running. Its 60 seconds are well beyond the five the call waits.
    writeTool(bin / "systemctl", "#!/bin/sh\nexec sleep 60\n");
    EnvironmentSetting path("PATH", QByteArray::fromStdString(bin.string()) + ":" + qgetenv("PATH"));
    EnvironmentSetting xdg("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    try {
        EveningAgent::runSystemctl({"daemon-reload"});
        ADD_FAILURE() << "no error";
    } catch (const ProjectError& e) {
        EXPECT_STREQ(e.what(), "systemctl daemon-reload failed: it didn\u2019t answer within 5 seconds.");
    }
}
