/*
 * Gathers the queued actions of all accounts of the given installations into one list sorted by
 * queue time. scanOutboxes lists each accounts folder, awaits readAccountOutbox for one account
 * after another, and passes the values through the validator and a set of ids already seen. A
 * folder, file or value that fails adds a line to problems and the scan moves on. Because files
 * are read in turn, the order of installations and accounts decides which of two actions with the
 * same id is kept.
 */
#include "addon_data/outbox_scan.h"

#include "addon_data/lua_reader.h"
#include "addon_data/outbox.h"
#include "addon_data/texts.h"
#include "foundation/async.h"
#include "foundation/error.h"

#include <QSet>
#include <algorithm>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

// About a millisecond of reading.
constexpr qsizetype readOnTheSpotChars = 64 * 1024;

// At most one member is filled: error stays null after a good read and also when the file does not
// exist.
struct FileOutcome {
    Value::List values;
    std::exception_ptr error;
};

// The path is taken by value so that it lives in the coroutine across its suspensions; fs is only
// referenced and must outlive the task.
QCoro::Task<FileOutcome> readAccountOutbox(FileSystemPort& fs, QString file) {
    FileOutcome outcome;
    try {
        const bool present = co_await fs.exists(file);
        if (!present)
            co_return outcome;
        const QString text = co_await fs.readText(file);
        // A large file would hold the main thread for a noticeable moment; a small one, as a
        // player's usually is, costs less to read here than the hand-over to a worker.
        if (text.size() <= readOnTheSpotChars) {
            outcome.values = readOutbox(text);
            co_return outcome;
        }
        // The lambda holds its own QString, so the worker does not depend on this frame's
        // variable.
        auto read = [text] { return readOutbox(text); };
        outcome.values = co_await onWorker(std::move(read));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// The type of a stored exception shows only by throwing it again. The pointer must not be null,
// which the caller has checked.
bool isLuaParseError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LuaParseError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<OutboxScan> scanOutboxes(FileSystemPort& fs, QList<Installation> installations) {
    OutboxScan scan;
    QSet<QString> seenIds;

    for (const Installation& installation : installations) {
        const QString accountsFolder = accountsDir(installation);
        QList<DirEntry> accounts;
        try {
            accounts = co_await fs.listDir(accountsFolder);
        } catch (...) {
            scan.problems.append(texts::folderUnreadable(installation.label,
                                                         describeError(std::current_exception())));
            continue;
        }

        for (const DirEntry& account : accounts) {
            if (!account.isDirectory)
                continue;
            const QString file = savedVariablesFile(joinPath({accountsFolder, account.name}));
            const FileOutcome outcome = co_await readAccountOutbox(fs, file);
            if (outcome.error) {
                const QString error = describeError(outcome.error);
                scan.problems.append(
                    isLuaParseError(outcome.error)
                        ? texts::fileIgnored(installation.label, account.name, error)
                        : texts::fileUnreadable(installation.label, account.name, error));
                continue;
            }
            for (const Value& value : outcome.values) {
                // Validation comes before the id check, so an invalid action does not claim its id
                // and a later valid one can still use it.
                OutboxValidation checked = outboxActionSchema.validate(value);
                if (!checked.ok()) {
                    scan.problems.append(
                        texts::invalidActionIgnored(installation.label, account.name));
                    continue;
                }
                // The first action met with an id wins, whatever the later ones hold.
                if (seenIds.contains(checked.action->id))
                    continue;
                seenIds.insert(checked.action->id);
                scan.actions.append(std::move(*checked.action));
            }
        }
    }

    // Stable, so actions queued at the same time keep the order in which they were scanned.
    std::stable_sort(
        scan.actions.begin(), scan.actions.end(),
        [](const OutboxAction& a, const OutboxAction& b) { return a.queuedAt < b.queuedAt; });
    co_return scan;
}

} // namespace mondrivak
