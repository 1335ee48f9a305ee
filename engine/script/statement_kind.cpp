/*
 * Indexes the statement kinds by name once, at construction, and rejects a name entered twice.
 */
#include "script/statement_kind.h"

#include <stdexcept>
#include <utility>

StatementKindTable::StatementKindTable(std::vector<StatementKind> kinds, StatementKind pluginKind)
    : kinds_(std::move(kinds)), pluginKind_(std::move(pluginKind)) {
    // The index points into kinds_, so that vector must not change after this loop.
    for (const StatementKind& kind : kinds_) {
        if (!byName_.emplace(kind.name, &kind).second)
            throw std::logic_error(std::string("statement kind entered twice: ") + kind.name);
    }
}

const StatementKind* StatementKindTable::Find(std::string_view name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}
