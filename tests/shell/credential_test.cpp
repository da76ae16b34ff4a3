// Runs against a real Secret Service: the test command starts a private D-Bus session with an
// unlocked keyring (with-secret-service.sh).
#include "foundation/error.h"
#include "shell/commands.h"
#include "shell/credential_entry.h"
#include "shell/native_commands.h"
#include "support/run.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace mondrivak;
using mondrivak::test::run;

namespace {

// Checks the token store by awaiting its tasks through run() against a live keyring, then the
// mapping from keychain error codes to message texts, which needs no keyring. The fixture gives
// each test one credential under a random service name, so a test starts with nothing stored. The
// tests work through a reference to that shared object, and the destructor removes whatever they
// left behind.
class CredentialTest : public ::testing::Test {
protected:
    CredentialTest() {
        addNativeCommands(commands, {std::make_shared<FileScope>(), credential, {}});
    }
    // An exception leaving a destructor would end the whole test program, so a failed removal is
    // swallowed.
    ~CredentialTest() override {
        try {
            run(credential->remove());
        } catch (...) {
        }
    }

    // Runs the task to its end and returns the text of the Error it threw, or a null string if it
    // succeeded. Other exception types pass through and fail the test.
    QString errorOf(QCoro::Task<> task) {
        try {
            run(std::move(task));
        } catch (const Error& e) {
            return e.text();
        }
        return {};
    }

    // Each test its own service, so that parallel runs never meet.
    std::shared_ptr<TokenCredential> credential =
        std::make_shared<TokenCredential>(QStringLiteral("com.mondrivak.companion.test.") +
                                          QUuid::createUuid().toString(QUuid::WithoutBraces));
    CommandTable commands;
    // Must stay declared after credential, because members are initialised in declaration order
    // and this dereferences it.
    TokenCredential& keychain = *credential;
};

} // namespace

TEST_F(CredentialTest, StoresReadsReplacesAndRemovesTheToken) {
    EXPECT_EQ(run(keychain.get()), std::nullopt);
    EXPECT_NO_THROW(run(keychain.remove())); // nothing stored: no failure

    run(keychain.set("first-token"));
    EXPECT_EQ(run(keychain.get()), QStringLiteral("first-token"));
    run(keychain.set(QStringLiteral("secondo-tökén-\U0001F600")));
    EXPECT_EQ(run(keychain.get()), QStringLiteral("secondo-tökén-\U0001F600"));

    // A second entry object finds the same credential: nothing is kept between commands.
    TokenCredential again(credential->service());
    EXPECT_EQ(run(again.get()), QStringLiteral("secondo-tökén-\U0001F600"));

    run(keychain.remove());
    EXPECT_EQ(run(keychain.get()), std::nullopt);
}

TEST_F(CredentialTest, AnEmptyTokenIsStoredAsAnEmptySecret) {
    run(keychain.set(QString()));
    // An absent token reads as nullopt, which never equals a QString, so this tells an empty
    // secret from none.
    EXPECT_EQ(run(keychain.get()), QString());
}

TEST_F(CredentialTest, RefusesATokenOverTheLimitAndKeepsTheStoredOne) {
    run(keychain.set("kept"));
    // 1281 UTF-16 units take 2562 bytes, just over 2560; the 1280 units stored below take exactly
    // 2560 and fit.
    EXPECT_EQ(errorOf(keychain.set(QString(1281, u'x'))),
              "Value of 'password encoded as UTF-16' is longer than the platform limit of 2560 "
              "chars");
    EXPECT_EQ(run(keychain.get()), QStringLiteral("kept"));
    run(keychain.set(QString(1280, u'y')));
    EXPECT_EQ(run(keychain.get()), QString(1280, u'y'));
}

TEST(CredentialStoreError, TextsByKind) {
    const QString detail = QStringLiteral("org.freedesktop.Secret: nope");
    const std::pair<QKeychain::Error, QString> cases[] = {
        {QKeychain::EntryNotFound, "No matching credential found"},
        {QKeychain::AccessDenied, "Couldn't access platform storage: " + detail},
        {QKeychain::AccessDeniedByUser, "Couldn't access platform storage: " + detail},
        {QKeychain::NoBackendAvailable, "Couldn't access platform storage: " + detail},
        {QKeychain::CouldNotDeleteEntry, "Platform failure: " + detail},
        {QKeychain::NotImplemented, "Platform failure: " + detail},
        {QKeychain::OtherError, "Platform failure: " + detail},
    };
    // The streamed number identifies the failing row.
    for (const auto& [error, text] : cases)
        EXPECT_EQ(credentialStoreError(error, detail).text(), text) << int(error);
}
