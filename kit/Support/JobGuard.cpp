/*
 * Decides which running jobs are old enough to ask about and words the questions put before
 * quitting or closing. Quitting goes through every project given, keeps the jobs that pass the age
 * test and joins their sentences into one question. Closing takes a job already chosen, so its
 * caller applies the age test first. Nothing is stored here, and the time is passed in.
 */
#include "kit/Support/JobGuard.h"

namespace qm::kit {

bool JobGuard::worthKeeping(const RunningJob& job, std::chrono::system_clock::time_point now) {
    // Ten seconds exactly counts: a job started at 12:00:00 is kept from 12:00:10 on. A start
    // later than `now` gives a negative age and isn't kept.
    return now - job.started >= keepAfter;
}

std::optional<RunningJob> JobGuard::jobWorthKeeping(const OpenProject& project,
                                                    std::chrono::system_clock::time_point now) {
    auto job = project.activeRun();
    if (job && worthKeeping(*job, now)) return job;
    return std::nullopt;
}

std::string JobGuard::jobSentence(const RunningJob& job) {
    const char* word = "run";
    const char* verb = "is";
    switch (job.kind) {
        case JobKind::run: break;
        case JobKind::search: word = "search"; break;
        case JobKind::walkForward: word = "walk-forward"; break;
        // These three kinds share one plural wording, so the verb has to change along with the
        // noun.
        case JobKind::random:
        case JobKind::stress:
        case JobKind::capacity:
            word = "robustness checks";
            verb = "are";
            break;
    }
    std::string sentence = job.name + "\u2019s " + word + " " + verb + " running";
    if (job.timeLeft) sentence += ", " + *job.timeLeft;
    return sentence + ".";
}

std::optional<GuardQuestion> JobGuard::quitQuestion(const std::vector<const OpenProject*>& projects,
                                                    std::chrono::system_clock::time_point now) {
    std::vector<std::string> sentences;
    for (const auto* project : projects)
        if (auto job = jobWorthKeeping(*project, now)) sentences.push_back(jobSentence(*job));
    if (sentences.empty()) return std::nullopt;
    GuardQuestion q;
    const bool one = sentences.size() == 1;
    q.message = one ? "Quit while a job is running?"
                    : "Quit while " + std::to_string(sentences.size()) + " jobs are running?";
    // The space after each sentence separates it from the next one and from the closing "Quitting
    // stops" sentence.
    for (const auto& s : sentences) q.informative += s + " ";
    q.informative += std::string("Quitting stops ") + (one ? "it" : "them") + ".";
    q.buttons = {"Stop and Quit", "Cancel"};
    return q;
}

GuardQuestion JobGuard::closeQuestion(const std::string& folderName, const RunningJob& job) {
    GuardQuestion q;
    q.message = "Close " + folderName + " while a job is running?";
    q.informative = jobSentence(job) + " Closing the window stops it.";
    q.buttons = {"Stop and Close", "Cancel"};
    return q;
}

}  // namespace qm::kit
