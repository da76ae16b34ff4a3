#pragma once

#include "addon_data/addon_layout.h"
#include "addon_data/outbox_action.h"
#include "foundation/ports.h"

#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace mondrivak {

// What one scan found: distinct actions, oldest first, and the problems met on the way.
struct OutboxScan {
    QList<OutboxAction> actions;
    QStringList problems;

    friend bool operator==(const OutboxScan&, const OutboxScan&) = default;
};

// Reads the queued actions of every account of every installation, in the order given; only
// `path` and `label` of an installation are read. Never fails: every failure is a problem.
QCoro::Task<OutboxScan> scanOutboxes(FileSystemPort& fs, QList<Installation> installations);

} // namespace mondrivak
