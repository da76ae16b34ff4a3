#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace mondrivak::test {

// A small real HTTP server on loopback that serves an update manifest and packages, with
// answers the test scripts.
class UpdateServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        // Sent in chunks without a Content-Length.
        bool chunked = false;
        // When not negative: a body of this many bytes in place of `body`, made as it is sent.
        qint64 generated = -1;
        // A redirect's target.
        QByteArray location;
        // The handler waits until release() before it answers.
        bool hold = false;
    };

    UpdateServer();
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    QString url(const QString& path) const;
    void answer(const QString& path, Answer answer);
    void release();

    int requestCount(const QString& path) const;
    // The header of the last request to the path.
    QByteArray lastHeader(const QString& path, const QByteArray& name) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::map<QString, Answer> m_answers;
    std::map<QString, int> m_counts;
    std::map<std::pair<QString, QByteArray>, QByteArray> m_headers;
};

} // namespace mondrivak::test
