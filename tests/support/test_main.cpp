#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test program gets a Qt application, so that coroutines awaiting worker threads, timers
// and network replies have an event loop to resume on.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
