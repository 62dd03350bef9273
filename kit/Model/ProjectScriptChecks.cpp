// Each script's check: asked for, asked again after a change on disk, stored, moved and dropped;
// and each script's kind.
#include "kit/Model/ProjectScriptChecks.h"

#include <QPromise>
#include <algorithm>

#include "kit/Engine/EngineClient.h"
#include "kit/Run/RunPanelMemory.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

ProjectScriptChecks::ProjectScriptChecks(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent)
    : ObservedModel(parent),
      engine_(engine),
      editorLink_(reads.editorLink),
      runPanel_(reads.runPanel),
      asks_(std::move(asks)) {}

QFuture<void> ProjectScriptChecks::ensureCheck(const ScriptFile& script) {
    // A held check is enough here; replacing one after a change on disk is the work of recheck.
    if (checks_.count(script.relativePath)) return finishedVoidFuture();
    std::string text;
    try {
        text = asks_.source(script);
    } catch (...) {
        return finishedVoidFuture();
    }
    // QPromise can be moved but not copied, so it is shared with the callback, which may run after
    // this method has returned.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    // Numbers the request. If two calls go out for a new path before a reply, they hold 1 and 2:
    // the reply to 1 is dropped and the reply to 2 stored. The first caller's future finishes all
    // the same, so a finished future doesn't promise a held check.
    const uint64_t serial = noteCheckSent(script.relativePath);
    whenDone(engine_.checkScript(text), [this, done, script, serial](QFuture<core::ScriptCheck> reply) {
        try {
            reply.waitForFinished();
            // moveCheck and copyCheck fill checks_ without raising the serial, so the serial alone
            // wouldn't show a check that came in that way. The held one is kept.
            if (reply.resultCount() > 0 && !checks_.count(script.relativePath) &&
                checkStillCurrent(script.relativePath, serial))
                storeCheck(script.relativePath, reply.result());
        } catch (...) {
        }
        // Reached after a failed request too, so whoever waits on the future isn't left waiting.
        done->finish();
    });
    return answer;
}

void ProjectScriptChecks::recheck(const std::vector<ScriptFile>& scripts) {
    if (scripts.empty()) return;
    std::optional<std::string> editorScript;
    if (editorLink_ && editorLink_->script) editorScript = editorLink_->script();
    auto queue = std::make_shared<std::vector<ScriptFile>>();
    for (const auto& s : scripts) {
        // The editor's script stays out of the queue even when checkDisk isn't set.
        if (editorScript && s.relativePath == *editorScript) {
            if (editorLink_->checkDisk) editorLink_->checkDisk();
            continue;
        }
        if (checks_.count(s.relativePath)) queue->push_back(s);
    }
    if (queue->empty()) return;
    std::reverse(queue->begin(), queue->end());  // taken from the back, in the given order
    recheckNext(queue);
}

// One script at a time; a reply is stored only when no check of that script was sent or stored
// after its request.
void ProjectScriptChecks::recheckNext(std::shared_ptr<std::vector<ScriptFile>> queue) {
    // The loop goes on only past scripts that can't be read. The first readable one is sent and
    // the method returns; its reply calls the method again for the rest.
    while (!queue->empty()) {
        ScriptFile script = queue->back();
        queue->pop_back();
        std::string text;
        try {
            text = asks_.source(script);
        } catch (...) {
            continue;
        }
        const uint64_t serial = noteCheckSent(script.relativePath);
        whenDone(engine_.checkScript(text), [this, queue, script, serial](QFuture<core::ScriptCheck> reply) {
            try {
                reply.waitForFinished();
                // Unlike in ensureCheck, a held check doesn't stop the store, since replacing it
                // is the point.
                if (reply.resultCount() > 0 && checkStillCurrent(script.relativePath, serial))
                    storeCheck(script.relativePath, reply.result());
            } catch (...) {
            }
            // Outside the try, so one failed check doesn't end the queue for the scripts after it.
            recheckNext(queue);
        });
        return;
    }
}

// A path seen for the first time starts from 0, so its first serial is 1.
uint64_t ProjectScriptChecks::noteCheckSent(const std::string& relativePath) { return ++checkSerial_[relativePath]; }

bool ProjectScriptChecks::checkStillCurrent(const std::string& relativePath, uint64_t serial) const {
    auto it = checkSerial_.find(relativePath);
    return it != checkSerial_.end() && it->second == serial;
}

void ProjectScriptChecks::storeCheck(const std::string& relativePath, core::ScriptCheck check) {
    // Must come before the next line, which moves the check's content away.
    runPanel_.storeLastGood(relativePath, check);
    checks_[relativePath] = std::move(check);
    notify("checks");
}

void ProjectScriptChecks::setCheck(const std::string& relativePath, core::ScriptCheck check) {
    // Outdates requests on their way: with request 3 unanswered this makes the count 4, and reply
    // 3 then fails checkStillCurrent.
    noteCheckSent(relativePath);
    storeCheck(relativePath, std::move(check));
}

std::optional<core::ScriptKind> ProjectScriptChecks::kind(const ScriptFile& script) {
    auto check = checks_.find(script.relativePath);
    // Without a held check the cache gets a null pointer and reads the text through the callback,
    // which turns a reading error into no text instead of an exception.
    return headerKinds_.kind(script, check == checks_.end() ? nullptr : &check->second,
                             [this](const ScriptFile& s) -> std::optional<std::string> {
                                 try {
                                     return asks_.source(s);
                                 } catch (...) {
                                     return std::nullopt;
                                 }
                             });
}

void ProjectScriptChecks::moveCheck(const std::string& from, const std::string& to) {
    auto it = checks_.find(from);
    // With nothing to move, a check already held under the new path stays; copyCheck drops it in
    // the same case.
    if (it == checks_.end()) return;
    core::ScriptCheck check = std::move(it->second);
    checks_.erase(it);
    checks_[to] = std::move(check);
    notify("checks");
}

void ProjectScriptChecks::copyCheck(const std::string& from, const std::string& to) {
    if (auto it = checks_.find(from); it != checks_.end()) {
        core::ScriptCheck check = it->second;
        checks_[to] = std::move(check);
        notify("checks");
    } else if (checks_.erase(to)) {
        notify("checks");
    }
}

void ProjectScriptChecks::forgetCheck(const std::string& relativePath) {
    if (checks_.erase(relativePath)) notify("checks");
}

}  // namespace qm::kit
