/*
 * Answers page requests from the embedded table. answerPageRequest decodes the entry and, for
 * HTML, has withPolicyMeta insert the security policy, extended by the script hashes. Whatever
 * fails on the way gives no answer, so HTML is not served without its policy.
 */
#include "config/page_server.h"

namespace mondrivak {

namespace {

bool isHeadTagAt(const QByteArray& lower, qsizetype at) {
    // 5 is the length of "<head". The character after it must end the tag name, which rules out
    // "<header>".
    const qsizetype after = at + 5;
    if (after >= lower.size())
        return false;
    const char c = lower[after];
    return c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/';
}

QByteArray attributeText(const QString& value) {
    // Escaping double quotes keeps the policy inside its attribute.
    return value.toHtmlEscaped().toUtf8();
}

} // namespace

std::optional<QByteArray> withPolicyMeta(const QByteArray& html, const QString& policy) {
    // Lower-casing keeps the byte count, so positions found here also hold in html.
    const QByteArray lower = html.toLower();
    qsizetype at = lower.indexOf("<head");
    while (at >= 0 && !isHeadTagAt(lower, at))
        at = lower.indexOf("<head", at + 1);
    if (at < 0)
        return std::nullopt;
    const qsizetype close = lower.indexOf('>', at);
    if (close < 0)
        return std::nullopt;
    const QByteArray meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attributeText(policy) + "\">";
    QByteArray result = html;
    // In "<html><head><title>" the tag starts at 6 and closes at 11, so the policy goes in at 12,
    // ahead of the elements it must govern.
    result.insert(close + 1, meta);
    return result;
}

std::optional<PageAnswer> answerPageRequest(const EmbeddedAssetTable& table,
                                            const SecurityPolicy& security, const QString& path) {
    const QString key =
        path.isEmpty() || path == QStringLiteral("/") ? QStringLiteral("/index.html") : path;
    const EmbeddedAsset* entry = table.find(key);
    if (!entry)
        return std::nullopt;
    auto body = decodeBrotli(entry->stored);
    if (!body)
        return std::nullopt;
    PageAnswer answer{
        QByteArray(entry->contentType.data(), static_cast<qsizetype>(entry->contentType.size())),
        std::move(*body)};
    // The test is case-sensitive and looks at the path, not at the content type.
    if (!key.endsWith(QStringLiteral(".html")))
        return answer;
    const QByteArray keyBytes = key.toUtf8();
    const QString policy =
        policyWithHashes(security.contentSecurityPolicy,
                         table.asset_policy_hashes(
                             {keyBytes.constData(), static_cast<std::size_t>(keyBytes.size())}));
    auto secured = withPolicyMeta(answer.body, policy);
    if (!secured)
        return std::nullopt;
    answer.body = std::move(*secured);
    return answer;
}

} // namespace mondrivak
