/*
 * Times the file and portal calls of a benchmark round by wrapping the real file port and HTTP
 * transport, which still do the work. Both wrappers write to one shared CallLog: open returns an
 * index, and close fills in the end for that index. A file call is closed by a Scope in its
 * coroutine, a portal call by the response that carries its body. beginRound has to run before the
 * first call, since now measures from the clocks it starts.
 */
#include "timed_ports.h"

#include <QUrl>
#include <ctime>

namespace mondrivak::bench {

double processCpuMs() {
    // Read twice for every call of a round, so the lighter of the two system calls that give it.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // 1 s and 250,000,000 ns give 1000 + 250 = 1250 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void CallLog::beginRound() {
    m_calls.clear();
    m_closed.clear();
    m_cpuAtStart = processCpuMs();
    m_wall.start();
}

Moment CallLog::now() const {
    return {m_wall.nsecsElapsed() / 1e6, processCpuMs() - m_cpuAtStart};
}

std::size_t CallLog::open(QString what) {
    const Moment start = now();
    // The start also stands in as the end, so a call that is never closed counts as taking no
    // time. Both vectors grow together, which keeps one index valid for both.
    m_calls.push_back({std::move(what), start, start});
    m_closed.push_back(false);
    return m_calls.size() - 1;
}

void CallLog::close(std::size_t call) {
    // A round's calls may outlive a new round's start only when the benchmark fails anyway.
    if (call >= m_calls.size() || m_closed[call])
        return;
    // Only the first close sets the end. A portal call is closed when its body has arrived and
    // again when its response is destroyed, and the later one must not stretch it.
    m_calls[call].end = now();
    m_closed[call] = true;
}

QCoro::Task<bool> TimedFileSystem::exists(QString path) {
    // The scope lives in the coroutine frame, so it spans the suspension and closes the call on an
    // exception too. The label copies the path before the path is moved on.
    const CallLog::Scope scope(m_log, QStringLiteral("exists ") + path);
    const bool present = co_await m_inner.exists(std::move(path));
    co_return present;
}

QCoro::Task<QString> TimedFileSystem::readText(QString path) {
    const CallLog::Scope scope(m_log, QStringLiteral("readText ") + path);
    QString text = co_await m_inner.readText(std::move(path));
    co_return text;
}

QCoro::Task<> TimedFileSystem::writeText(QString path, FileText text) {
    const CallLog::Scope scope(m_log, QStringLiteral("writeText ") + path);
    co_await m_inner.writeText(std::move(path), std::move(text));
}

QCoro::Task<QList<DirEntry>> TimedFileSystem::listDir(QString path) {
    const CallLog::Scope scope(m_log, QStringLiteral("listDir ") + path);
    QList<DirEntry> entries = co_await m_inner.listDir(std::move(path));
    co_return entries;
}

QCoro::Task<> TimedFileSystem::mkdir(QString path) {
    const CallLog::Scope scope(m_log, QStringLiteral("mkdir ") + path);
    co_await m_inner.mkdir(std::move(path));
}

QCoro::Task<> TimedFileSystem::remove(QString path) {
    const CallLog::Scope scope(m_log, QStringLiteral("remove ") + path);
    co_await m_inner.remove(std::move(path));
}

QCoro::Task<> TimedFileSystem::rename(QString from, QString to) {
    const CallLog::Scope scope(m_log, QStringLiteral("rename ") + from + u' ' + to);
    co_await m_inner.rename(std::move(from), std::move(to));
}

QCoro::Task<> TimedFileSystem::copyFile(QString from, QString to) {
    const CallLog::Scope scope(m_log, QStringLiteral("copyFile ") + from + u' ' + to);
    co_await m_inner.copyFile(std::move(from), std::move(to));
}

namespace {

class TimedResponse final : public HttpResponse {
public:
    TimedResponse(std::unique_ptr<HttpResponse> inner, CallLog& log, std::size_t call)
        : m_inner(std::move(inner))
        , m_log(log)
        , m_call(call) {}
    TimedResponse(const TimedResponse&) = delete;
    TimedResponse& operator=(const TimedResponse&) = delete;
    // An answer left unread ends here.
    ~TimedResponse() override { m_log.close(m_call); }

    int status() const override { return m_inner->status(); }

    QCoro::Task<QByteArray> readBody() override {
        QByteArray body = co_await m_inner->readBody();
        m_log.close(m_call);
        co_return body;
    }

private:
    std::unique_ptr<HttpResponse> m_inner;
    CallLog& m_log;
    std::size_t m_call;
};

class TimedTransport final : public HttpTransport {
public:
    TimedTransport(HttpTransportPtr inner, CallLog& log)
        : m_inner(std::move(inner))
        , m_log(log) {}

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
        const std::size_t call =
            m_log.open(request.method + u' ' + QUrl(request.url).path(QUrl::FullyEncoded));
        std::unique_ptr<HttpResponse> response;
        try {
            // This copy in the coroutine frame holds the inner transport until its answer is
            // there.
            const auto inner = m_inner;
            response = co_await inner->send(std::move(request));
        } catch (...) {
            // No response exists to close the call after a failure, so it ends here.
            m_log.close(call);
            throw;
        }
        // The call stays open; from here the response closes it.
        co_return std::make_unique<TimedResponse>(std::move(response), m_log, call);
    }

private:
    HttpTransportPtr m_inner;
    CallLog& m_log;
};

} // namespace

HttpTransportPtr makeTimedTransport(HttpTransportPtr inner, CallLog& log) {
    return std::make_shared<TimedTransport>(std::move(inner), log);
}

} // namespace mondrivak::bench
