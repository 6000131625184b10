#pragma once

#include "data/local/rows.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The choices of the attribution sheet, kept while the user visits the task editor and handed to
// the sheet that opens next.
struct AttributionDraft {
    // In the order the tasks were selected; no id twice.
    QStringList selected;
    // In the order the tasks were marked; no id twice.
    QStringList markedComplete;
    bool futureExpanded = false;
    QSet<QString> expandedParents;
    bool unlinked = false;
    // The remark typed for each task that had a remark field, deselected ones included.
    QHash<QString, QString> remarks;

    bool operator==(const AttributionDraft &) const = default;
};

// How a sheet closed.
struct AttributionSheetResult {
    enum class Kind {
        // Open the task editor for a new subtask of parentId, then the sheet again.
        openAddSub,
        // Open the task editor for task, then the sheet again.
        openEdit,
        // The tomato was discarded.
        abandon,
        // The tomato was harvested.
        commit,
    };
    Kind kind = Kind::commit;
    QString parentId;
    std::optional<Task> task;
    AttributionDraft draft;
};
