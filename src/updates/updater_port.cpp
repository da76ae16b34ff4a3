/*
 * Adapts two plain functions to the SyncPauser interface, so that an install can hold
 * synchronisation without knowing who runs it.
 */
#include "updates/updater_port.h"

namespace mondrivak {

namespace {

class FunctionSyncPauser final : public SyncPauser {
public:
    FunctionSyncPauser(std::function<QCoro::Task<>()> pause, std::function<void()> resume)
        : m_pause(std::move(pause))
        , m_resume(std::move(resume)) {}

    // The pause is complete when the task of m_pause is.
    QCoro::Task<> pauseSync() override { return m_pause(); }
    void resumeSync() override { m_resume(); }

private:
    std::function<QCoro::Task<>()> m_pause;
    std::function<void()> m_resume;
};

} // namespace

// Both functions must be set, as calling an empty std::function throws.
std::unique_ptr<SyncPauser> makeSyncPauser(std::function<QCoro::Task<>()> pauseSync,
                                           std::function<void()> resumeSync) {
    return std::make_unique<FunctionSyncPauser>(std::move(pauseSync), std::move(resumeSync));
}

} // namespace mondrivak
