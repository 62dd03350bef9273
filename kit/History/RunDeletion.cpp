/*
 * Tries the removals one after another, holding each error beside its run, then throws them as one
 * exception whose text is built once, at construction. Choosing the next selection is a separate
 * step over run names alone; it needs the order as it stood before the removal, with the deleted
 * names still in it.
 */
#include "kit/History/RunDeletion.h"

#include <algorithm>
#include <system_error>

#include "kit/History/RunTableText.h"

namespace qm::kit {

namespace {

std::string deletionReason(const std::exception_ptr& error) {
    try {
        // Rethrowing recovers the error's type. std::system_error has to be caught ahead of its
        // base std::exception, or its what() text would replace the plain code message.
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        return e.code().message() + ".";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

std::string deletionSentence(const std::vector<RunDeletion::Failure::Item>& runs, const RunTableText::RunNumber& number) {
    if (runs.empty()) return {};
    std::string names;
    for (const auto& f : runs) {
        if (!names.empty()) names += ", ";
        names += RunTableText::runName(f.run, number(f.run));
    }
    const std::string reason = deletionReason(runs.front().error);
    if (runs.size() == 1) return names + " couldn\u2019t be deleted. " + reason;
    return std::to_string(runs.size()) + " runs couldn\u2019t be deleted (" + names + "). " + reason;
}

}  // namespace

// The base is initialised before runs_, so the sentence is built while the list is still full.
RunDeletion::Failure::Failure(std::vector<Item> runs, const RunTableText::RunNumber& number)
    : std::runtime_error(deletionSentence(runs, number)), runs_(std::move(runs)) {}

void RunDeletion::remove(const std::vector<RunEntry>& runs, RunDigestCache& cache, const Remover& remover,
                         const RunTableText::RunNumber& number) {
    std::vector<Failure::Item> failures;
    std::vector<std::filesystem::path> urls;
    urls.reserve(runs.size());
    for (const auto& run : runs) {
        urls.push_back(run.url);
        try {
            remover(run.url);
        } catch (...) {
            failures.push_back({run, std::current_exception()});
        }
    }
    // Failed runs are evicted too, and before the throw, which would otherwise skip this.
    cache.evict(urls);
    if (!failures.empty()) throw Failure(std::move(failures), number);
}

std::optional<std::string> RunDeletion::selection(const std::set<std::string>& deleted, const std::string& selected,
                                                  const std::vector<std::string>& order) {
    if (!deleted.count(selected)) return selected;
    auto at = std::find(order.begin(), order.end(), selected);
    if (at == order.end()) return std::nullopt;
    for (auto it = at + 1; it != order.end(); ++it)
        if (!deleted.count(*it)) return *it;
    // With order d, c, b, a, selected b, and b and a deleted, nothing survives below, so stepping
    // back from b gives c.
    for (auto it = at; it != order.begin();)
        if (!deleted.count(*--it)) return *it;
    return std::nullopt;
}

}  // namespace qm::kit
