#pragma once
// The one place where a project's run folders are removed: through a remover the caller hands in
// (the application's moves each folder to the Trash), going on past failures, dropping the runs'
// digests from the cache, and reporting every failure in one sentence. Also which run the runs
// table selects once some are gone.
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/History/RunDigestCache.h"
#include "kit/History/RunTableText.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

struct RunDeletion {
    // Every run whose removal failed, in the order given, with its remover's error.
    class Failure : public std::runtime_error {
    public:
        struct Item {
            RunEntry run;
            std::exception_ptr error;
        };
        // Each run is named as the windows name it, by its number among its script's runs.
        Failure(std::vector<Item> runs, const RunTableText::RunNumber& number);
        const std::vector<Item>& runs() const { return runs_; }
        // "Run 3 of momentum couldn’t be deleted. <reason>" or "2 runs couldn’t be deleted (Run 3
        // of momentum, Run 1 of trend). <reason>", the reason being the first failure's.
        std::string errorDescription() const { return what(); }

    private:
        std::vector<Item> runs_;
    };

    using Remover = std::function<void(const std::filesystem::path&)>;

    // Calls the remover once per run, in order, then evicts every run's digest; throws Failure
    // when at least one removal failed, naming each run by the number `number` gives it.
    static void remove(const std::vector<RunEntry>& runs, RunDigestCache& cache, const Remover& remover,
                       const RunTableText::RunNumber& number);

    // The run to select after `deleted` are gone: the selected one when it survives, else the
    // nearest survivor below it in `order` (newest first), else the nearest above, else none.
    static std::optional<std::string> selection(const std::set<std::string>& deleted, const std::string& selected,
                                                const std::vector<std::string>& order);
};

}  // namespace qm::kit
