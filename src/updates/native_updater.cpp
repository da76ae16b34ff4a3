/*
 * Adapts UpdaterService to UpdaterPort. A check packs the update it finds into a PendingUpdate
 * whose install closure keeps a copy of it, and calling that closure runs installAvailable, which
 * turns the service's events into running totals. The service must outlive the port and every
 * PendingUpdate still in use.
 */
#include "updates/native_updater.h"

namespace mondrivak {

namespace {

// Takes its arguments by value, so the coroutine's frame owns them across the wait.
QCoro::Task<> installAvailable(UpdaterService* service, AvailableUpdate update,
                               PendingUpdate::Progress progress, qint64 timeoutMs) {
    // Every attempt, a retry too, counts from zero.
    struct Count {
        std::optional<qint64> total;
        qint64 downloaded = 0;
    };
    // Shared, so that copies of the event handler add to one count.
    auto count = std::make_shared<Count>();
    InstallEvents events = [count, progress](const InstallEvent& event) {
        switch (event.kind) {
        case InstallEvent::Kind::Started:
            count->total = event.total;
            break;
        case InstallEvent::Kind::Progress:
            // Events carry chunk lengths but the callback gets the sum: chunks of 100 and 50
            // report 100, then 150.
            count->downloaded += event.chunk;
            progress(count->downloaded, count->total);
            break;
        case InstallEvent::Kind::Finished:
            break;
        }
    };
    co_await service->installUpdate(std::move(update), timeoutMs, std::move(events));
}

class NativeUpdater final : public UpdaterPort {
public:
    explicit NativeUpdater(UpdaterService& service)
        : m_service(service) {}

    QCoro::Task<std::optional<PendingUpdate>> check() override {
        const auto found = co_await m_service.checkForUpdate(updateCheckTimeoutMs);
        if (!found)
            co_return std::nullopt;
        // The closure holds the service's address instead of `this`, so it still works after the
        // port is gone.
        UpdaterService* service = &m_service;
        AvailableUpdate update = *found;
        PendingUpdate pending;
        pending.version = update.version;
        pending.body = update.notes;
        // Passes a copy of `update` and keeps its own, so install can be called again for a retry.
        pending.install = [service, update](PendingUpdate::Progress progress, qint64 timeoutMs) {
            return installAvailable(service, update, std::move(progress), timeoutMs);
        };
        co_return pending;
    }

private:
    UpdaterService& m_service;
};

} // namespace

std::unique_ptr<UpdaterPort> nativeUpdater(UpdaterService& service) {
    return std::make_unique<NativeUpdater>(service);
}

} // namespace mondrivak
