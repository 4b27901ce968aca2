#include "app/snapshot_pass.h"

#include <cstddef>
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
    // By the job's place in `store`: a hand-edited file can hold one key twice, and a key
    // alone would put the second item's result on the first.
    std::vector<std::pair<std::size_t, Result<Report>>> fetched;
    for (std::size_t i : places_missing_today(store.followed, today_text())) {
        const Followed& job = store.followed[i];
        fetched.emplace_back(i, fetch_report(job.source, job.kind, job.query, token, seams));
    }

    // Under the lock, on the file as it is now: a follow, unfollow or reorder that the window
    // saved meanwhile survives, and only this pass's own results are applied.
    (void)update_store(dir, [&](Store& s) {
        const auto now_at = match_items(store.followed, s.followed);
        for (const auto& [place, result] : fetched)
            if (now_at[place]) record_fetch(s.followed[*now_at[place]], result);
    });
}

}  // namespace qv
