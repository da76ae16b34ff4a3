/*
 * Exercises the credential store against the real Windows one, where every entry object for the
 * same service and user reaches the same credential. The fixture clears that credential around
 * each of its tests, and failures are compared by their text. Secrets the entry itself would not
 * write are planted directly with CredWriteW. The last two tests need no stored credential: they
 * check the text given for a Windows code and how the outcome of installing the default store is
 * kept.
 */
#include "platform/windows/credential_store.h"

#include <gtest/gtest.h>
// wincred.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

using namespace mondrivak::platform;

namespace {

const std::wstring service = L"com.mondrivak.companion.test";
const std::wstring user = L"companion-token";

// Catches only CredentialError, so any other exception still fails the test. The marker returned
// when nothing was thrown matches no expected text.
std::wstring failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const CredentialError& e) {
        return e.text();
    }
    return L"<no failure>";
}

// Another program's credential under the same name, with any bytes as its secret.
void writeRawSecret(const CredentialEntry& entry, const std::string& bytes) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(entry.target().c_str());
    // The size counts bytes, not wide characters, which lets a test store an odd length.
    credential.CredentialBlobSize = DWORD(bytes.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

class Credential : public ::testing::Test {
protected:
    // Also clears what an interrupted run left behind; remove() must therefore accept a missing
    // credential.
    void SetUp() override { entry.remove(); }
    void TearDown() override { entry.remove(); }

    const CredentialEntry entry{service, user};
};

} // namespace

TEST_F(Credential, MissingSetReplacedReadAndDeleted) {
    EXPECT_EQ(entry.read(), std::nullopt);
    entry.remove();

    entry.write(L"first-token");
    entry.write(L"second-t\u00F6ken \U0001F600");
    EXPECT_EQ(entry.read(), std::optional<std::wstring>(L"second-t\u00F6ken \U0001F600"));
    // Each operation opens the store afresh: another entry object sees the same credential.
    EXPECT_EQ(CredentialEntry(service, user).read(), entry.read());
    EXPECT_EQ(CredentialEntry(service, L"other-user").read(), std::nullopt);

    // An empty secret is still a stored credential, distinct from the nullopt of a missing one.
    entry.write(L"");
    EXPECT_EQ(entry.read(), std::optional<std::wstring>(L""));

    entry.remove();
    EXPECT_EQ(entry.read(), std::nullopt);
}

TEST_F(Credential, SecretLongerThanTheLimitIsRefusedAndLeavesTheStoredOne) {
    entry.write(L"kept");
    // 1281 UTF-16 units take 2562 bytes, just over 2560; the 1280 written below take exactly 2560
    // and fit.
    EXPECT_EQ(failureOf([&] { entry.write(std::wstring(1281, L'x')); }),
              L"Value of 'password encoded as UTF-16' is longer than the platform limit of 2560 "
              L"chars");
    EXPECT_EQ(entry.read(), std::optional<std::wstring>(L"kept"));
    entry.write(std::wstring(1280, L'y'));
    EXPECT_EQ(entry.read(), std::optional<std::wstring>(std::wstring(1280, L'y')));
}

TEST_F(Credential, StoredSecretThatIsNotUtf16FailsToRead) {
    // Three bytes cannot be whole UTF-16 units; the other four are D800, a high surrogate,
    // followed by 0041 instead of a low one. The explicit length keeps the zero bytes.
    for (const std::string& bytes : {std::string("abc"), std::string("\x00\xD8\x41\x00", 4)}) {
        writeRawSecret(entry, bytes);
        EXPECT_EQ(failureOf([&] { entry.read(); }), L"Password data is not valid UTF-8");
    }
}

TEST(CredentialFailure, CodesGiveTheirTexts) {
    const std::pair<unsigned long, std::wstring> cases[] = {
        {1168, L"No matching credential found"},
        {1312, L"Couldn't access platform storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
        {87, L"Platform failure: Windows ERROR_INVALID_PARAMETER"},
        {1004, L"Platform failure: Windows ERROR_INVALID_FLAGS"},
        {2202, L"Platform failure: Windows ERROR_BAD_USERNAME"},
        {5, L"Platform failure: Windows error code 5"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(credentialFailure(code).text(), text) << code;
}

TEST(CredentialFailure, DefaultStoreIsInstalledOnceAndAFailureIsKept) {
    int installs = 0;
    DefaultStoreOutcome failed([&] {
        ++installs;
        throw credentialFailure(1312);
    });
    const std::wstring noStore =
        L"No default store has been set, so cannot search or create entries";
    EXPECT_EQ(failureOf([&] { failed.require(); }), noStore);
    // The second call gives the same failure without running the installer again.
    EXPECT_EQ(failureOf([&] { failed.require(); }), noStore);
    EXPECT_EQ(installs, 1);

    DefaultStoreOutcome installed([&] { ++installs; });
    installed.require();
    installed.require();
    // The counter is shared: one run from the failed outcome and one from this.
    EXPECT_EQ(installs, 2);
}
