/*
 * Builds each load's request from the ids at the list's two ends and merges reply rows. Duplicates
 * within one reply and rows already listed are dropped, then both end ids are reset from the
 * list's first and last rows.
 */
#include "app/account/PagedList.h"

#include "app/account/AccountSupport.h"

namespace app {

PageRequest PagedList::request(LoadKind kind) const {
    // While either id is unknown, Newer and Older loads also ask for the first page.
    if (kind == LoadKind::FirstPage || !firstId_ || !lastId_) return {"0", "0", "02"};
    if (kind == LoadKind::Newer) return {*firstId_, "0", "02"};
    return {"0", *lastId_, "01"};
}

bool PagedList::listed(const std::string& id) const {
    if (id.empty()) return false;
    for (const auto& r : rows_)
        if (replyText(r, idKey_) == id) return true;
    return false;
}

std::size_t PagedList::merge(const Dict* rows, LoadKind kind, bool firstPageReplaces) {
    std::vector<Dict> fresh;
    if (rows && rows->is_array()) {
        for (const auto& r : *rows) {
            if (!r.is_object()) continue;
            std::string id = replyText(r, idKey_);
            bool again = false;
            // Rows with an empty id never count as repeats, here or in listed, so every such row
            // joins.
            for (const auto& f : fresh) again = again || (!id.empty() && replyText(f, idKey_) == id);
            if (!again) fresh.push_back(r);
        }
    }
    std::size_t joined = 0;
    if (kind == LoadKind::FirstPage && firstPageReplaces) {
        rows_ = std::move(fresh);
        joined = rows_.size();
    } else {
        std::vector<Dict> add;
        for (auto& r : fresh)
            if (!listed(replyText(r, idKey_))) add.push_back(std::move(r));
        joined = add.size();
        if (kind == LoadKind::Newer)
            rows_.insert(rows_.begin(), add.begin(), add.end());
        else
            rows_.insert(rows_.end(), add.begin(), add.end());
    }
    // An empty list keeps its earlier ids; after an empty first reply, both stay unset.
    if (!rows_.empty()) {
        firstId_ = replyText(rows_.front(), idKey_);
        lastId_ = replyText(rows_.back(), idKey_);
    }
    return joined;
}

}  // namespace app
