#include "config/security_policy.h"

#include <gtest/gtest.h>

using namespace mondrivak;

TEST(SecurityPolicy, PagePolicyIsTheFiveDirectivesInOrder) {
    EXPECT_EQ(pageSecurityPolicy().contentSecurityPolicy,
              QStringLiteral("default-src 'self'; connect-src 'none'; img-src 'self' data:; "
                             "style-src 'self' 'unsafe-inline'; font-src 'self'"));
    EXPECT_EQ(composeContentSecurityPolicy({}), QString());
    EXPECT_EQ(composeContentSecurityPolicy({{QStringLiteral("a"), {QStringLiteral("b")}}}),
              QStringLiteral("a b"));
}

TEST(SecurityPolicy, HashesExtendTheirDirective) {
    const PolicyHash script{PolicyHash::Kind::Script, QStringLiteral("'sha256-AAA='")};
    const PolicyHash style{PolicyHash::Kind::Style, QStringLiteral("'sha256-BBB='")};
    const struct {
        const char* policy;
        QList<PolicyHash> hashes;
        const char* expected;
    } cases[] = {
        {"default-src 'self'; font-src 'self'",
         {script},
         "default-src 'self'; font-src 'self'; script-src 'self' 'sha256-AAA='"},
        {"script-src https://x.example; img-src data:",
         {script},
         "script-src 'self' https://x.example 'sha256-AAA='; img-src data:"},
        {"script-src 'self' 'sha256-AAA='", {script}, "script-src 'self' 'sha256-AAA='"},
        {"style-src 'self' 'unsafe-inline'",
         {style, script},
         "style-src 'self' 'unsafe-inline' 'sha256-BBB='; script-src 'self' 'sha256-AAA='"},
        {"default-src 'self'", {}, "default-src 'self'"},
        {"default-src 'self';  ; img-src data:", {}, "default-src 'self'; img-src data:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(policyWithHashes(QString::fromUtf8(c.policy), c.hashes),
                  QString::fromUtf8(c.expected))
            << c.policy;
    }
}
