#include "app/snapshot_pass.h"

#include <string_view>
#include <utility>
#include <vector>

#include "api/fetch.h"
#include "platform/data_folder.h"
#include "token.h"
#include "track.h"

namespace qv {

bool wants_snapshot(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::string_view(argv[i]) == "--snapshot") return true;
    return false;
}

void run_snapshot() {
    run_snapshot_pass(data_folder(), load_token());
}

void run_snapshot_pass(const std::filesystem::path& dir, const std::optional<std::string>& token,
                       const ClientSeams& seams) {
    const Store store = load_store(dir);
    const std::string today = today_text();
    std::vector<std::pair<std::string, Result<Report>>> fetched;
    for (const Followed& job : items_missing_today(store.followed, today))
        fetched.emplace_back(item_key(job),
                             fetch_report(job.source, job.kind, job.query, token, seams));

    // Under the lock, on the file as it is now: a follow, unfollow or reorder that the window
    // saved meanwhile survives, and only this pass's own results are applied.
    (void)update_store(dir, [&fetched](Store& s) {
        for (const auto& [key, result] : fetched) record_fetch(s, key, result);
    });
}

}  // namespace qv
