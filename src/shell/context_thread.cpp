/*
 * Runs one body on a fresh thread while the caller blocks, with pthreads on Unix and QThread
 * elsewhere. The Job sits on the caller's stack and the thread works on it directly, so the thread
 * must be joined before the function returns; the join also makes `error` readable without a lock.
 * Both variants go through runJob: what the body throws is returned, while a failed start is
 * thrown.
 */
#include "shell/context_thread.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cstring>
#include <pthread.h>
#else
#include <QThread>
#endif

namespace mondrivak {

namespace {

struct Job {
    QString name;
    std::function<void()> body;
    std::exception_ptr error;
};

// An exception that left the thread's function would end the whole process, so it is stored for
// the caller.
void runJob(Job& job) {
    try {
        job.body();
    } catch (...) {
        job.error = std::current_exception();
    }
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

void* threadMain(void* argument) {
    auto& job = *static_cast<Job*>(argument);
#ifdef Q_OS_LINUX
    // Linux keeps at most 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), job.name.left(15).toUtf8().constData());
#endif
    runJob(job);
    return nullptr;
}

// Takes the code as an argument because pthread functions return their error instead of setting
// errno.
std::string systemText(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

} // namespace

std::exception_ptr runOnThread(const QString& name, std::size_t stackSize,
                               std::function<void()> body) {
    Job job{name, std::move(body), nullptr};
    pthread_attr_t attributes;
    int code = pthread_attr_init(&attributes);
    if (code != 0)
        throw ThreadStartError(systemText(code));
    // A refused size, such as one below the system's minimum, skips the creation; the attributes
    // are still destroyed before the throw.
    code = pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    if (code == 0)
        code = pthread_create(&thread, &attributes, threadMain, &job);
    pthread_attr_destroy(&attributes);
    if (code != 0)
        throw ThreadStartError(systemText(code));
    pthread_join(thread, nullptr);
    return job.error;
}

#else

std::exception_ptr runOnThread(const QString& name, std::size_t stackSize,
                               std::function<void()> body) {
    Job job{name, std::move(body), nullptr};
    QThread* thread = QThread::create([&job] { runJob(job); });
    thread->setObjectName(name);
    thread->setStackSize(uint(stackSize));
    thread->start();
    // start() returns no status. A quick body may already be over here, so only a thread neither
    // running nor finished counts as never started.
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        throw ThreadStartError("the system refused to create the thread");
    }
    thread->wait();
    delete thread;
    return job.error;
}

#endif

} // namespace mondrivak
