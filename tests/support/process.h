#pragma once

#include <QProcess>

namespace mondrivak::test {

// Ends a helper process the test started: politely first, then for good.
inline void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace mondrivak::test
