// Paging of the server lists (messages and records) by the ids of their first and last rows:
// what each kind of load asks for, and how its rows join the list. Every load keeps its own
// kind until its reply arrives, so replies of overlapping loads each land where they belong,
// and a row already listed is never listed twice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/data/ReplyValue.h"

namespace app {

enum class LoadKind { FirstPage = 0, Newer = 1, Older = 2 };

struct PageRequest {
    std::string firstMsgID, lastMsgID, requestType;
};

class PagedList {
  public:
    explicit PagedList(const char* idKey) : idKey_(idKey) {}

    // The first page ("0", "0", "02"); newer than the first row (its id, "0", "02"); older
    // than the last row ("0", its id, "01"). Before any row is known, every load asks for the
    // first page.
    PageRequest request(LoadKind kind) const;

    // Joins the rows of a reply (an array of row dictionaries; anything else counts as no rows,
    // elements that are no dictionaries are skipped): a first page replaces the list when
    // `firstPageReplaces`, else is appended; newer rows go in front in their order, older rows
    // at the end. A row whose id is listed already is left out. Then the ids follow the list's
    // ends. Returns how many rows joined.
    std::size_t merge(const Dict* rows, LoadKind kind, bool firstPageReplaces);

    const std::vector<Dict>& rows() const { return rows_; }
    std::vector<Dict>& rows() { return rows_; }
    const std::optional<std::string>& firstId() const { return firstId_; }
    const std::optional<std::string>& lastId() const { return lastId_; }

  private:
    bool listed(const std::string& id) const;

    const char* idKey_;
    std::vector<Dict> rows_;
    std::optional<std::string> firstId_, lastId_;
};

}  // namespace app
