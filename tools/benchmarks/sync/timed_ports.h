#pragma once

#include "foundation/ports.h"
#include "portal/http_transport.h"

#include <QElapsedTimer>
#include <QString>
#include <vector>

namespace mondrivak::bench {

// A point in a round: wall time since the round began and the CPU time that the whole process
// (every thread of the program) has used since then, both in milliseconds.
struct Moment {
    double wallMs = 0;
    double cpuMs = 0;
};

// One file or portal call: "<op> <path>" or "<method> <url>", from its start to its end (for a
// portal call, to the end of its body).
struct TimedCall {
    QString what;
    Moment start;
    Moment end;
};

// The calls of one round, in the order in which they started.
class CallLog {
public:
    void beginRound();
    Moment now() const;
    std::size_t open(QString what);
    void close(std::size_t call);
    const std::vector<TimedCall>& calls() const { return m_calls; }

    // Closes its call when it goes, whether the call succeeded or failed.
    class Scope {
    public:
        Scope(CallLog& log, QString what)
            : m_log(log)
            , m_call(log.open(std::move(what))) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope() { m_log.close(m_call); }

    private:
        CallLog& m_log;
        std::size_t m_call;
    };

private:
    QElapsedTimer m_wall;
    double m_cpuAtStart = 0;
    std::vector<TimedCall> m_calls;
    std::vector<bool> m_closed;
};

// Total CPU time of this process so far, user and system, in milliseconds.
double processCpuMs();

// Forwards to another port and logs every call.
class TimedFileSystem final : public FileSystemPort {
public:
    TimedFileSystem(FileSystemPort& inner, CallLog& log)
        : m_inner(inner)
        , m_log(log) {}

    QCoro::Task<bool> exists(QString path) override;
    QCoro::Task<QString> readText(QString path) override;
    QCoro::Task<> writeText(QString path, FileText text) override;
    QCoro::Task<QList<DirEntry>> listDir(QString path) override;
    QCoro::Task<> mkdir(QString path) override;
    QCoro::Task<> remove(QString path) override;
    QCoro::Task<> rename(QString from, QString to) override;
    QCoro::Task<> copyFile(QString from, QString to) override;

private:
    FileSystemPort& m_inner;
    CallLog& m_log;
};

// Forwards to another transport and logs every exchange up to the end of its body.
HttpTransportPtr makeTimedTransport(HttpTransportPtr inner, CallLog& log);

} // namespace mondrivak::bench
