// The main of test programs that need a service around them (a Secret Service, an X display):
// the program starts itself again inside the wrapper scripts named at build time, so that CTest
// and a developer running it by hand get the same surroundings.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const wrappedMarker = "MONDRIVAK_TEST_WRAPPED";

bool onlyListing(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]).startsWith("--gtest_list_tests"))
            return true;
    }
    return false;
}

void startInsideWrappers(int argc, char** argv) {
    const QStringList wrappers =
        QString::fromUtf8(MONDRIVAK_TEST_WRAPPERS).split(u'|', Qt::SkipEmptyParts);
    std::vector<QByteArray> words;
    for (const QString& wrapper : wrappers)
        words.push_back(wrapper.toLocal8Bit());
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i]);
    std::vector<char*> args;
    for (QByteArray& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    ::setenv(wrappedMarker, "1", 1);
    ::execv(args[0], args.data());
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv(wrappedMarker) && !onlyListing(argc, argv))
        startInsideWrappers(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
