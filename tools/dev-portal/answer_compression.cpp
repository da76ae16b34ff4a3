#include "answer_compression.h"

#include <brotli/encode.h>
#include <cstdlib>
#include <sstream>

namespace devportal {

namespace {

// Fast enough to compress a small answer on every request, and still a real Brotli stream for
// the client to decode.
constexpr int brotliQuality = 5;
// Answers from this size on are kept compressed.
constexpr std::size_t keptFromBytes = 64 * 1024;
constexpr std::size_t keptAnswers = 4;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::shared_ptr<const std::string> brotli(const std::string& body) {
    std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(brotliQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               body.size(), reinterpret_cast<const uint8_t*>(body.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return nullptr;
    out.resize(size);
    return std::make_shared<const std::string>(std::move(out));
}

} // namespace

bool acceptsBrotli(const httplib::Request& request) {
    std::istringstream codings(request.get_header_value("Accept-Encoding"));
    std::string coding;
    while (std::getline(codings, coding, ',')) {
        const auto semicolon = coding.find(';');
        if (trimmed(coding.substr(0, semicolon)) != "br")
            continue;
        if (semicolon == std::string::npos)
            return true;
        const std::string parameter = trimmed(coding.substr(semicolon + 1));
        return parameter.rfind("q=", 0) != 0 || std::strtod(parameter.c_str() + 2, nullptr) > 0;
    }
    return false;
}

void AnswerCompression::apply(const httplib::Request& request, httplib::Response& response) {
    if (response.body.empty())
        return;
    // As the library would have it: text and JSON are compressed, any other type goes as it is
    // (a test's scripted octet stream must reach the client byte for byte).
    const std::string contentType = response.get_header_value("Content-Type");
    const bool compressible =
        contentType.rfind("text/", 0) == 0 || contentType.rfind("application/json", 0) == 0;
    std::shared_ptr<const std::string> body;
    if (compressible && acceptsBrotli(request))
        body = compressedBody(response.body);
    if (body)
        response.set_header("Content-Encoding", "br");
    else
        body = std::make_shared<const std::string>(std::move(response.body));
    response.body.clear();
    // A body with a declared length goes out as it is given: the library compresses only
    // bodies set as content.
    response.headers.erase("Content-Type");
    response.set_content_provider(
        body->size(), contentType,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(body->data() + offset, length);
        });
}

std::shared_ptr<const std::string> AnswerCompression::compressedBody(const std::string& body) {
    if (body.size() < keptFromBytes)
        return brotli(body);
    std::lock_guard lock(m_mutex);
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->first != body)
            continue;
        m_kept.splice(m_kept.begin(), m_kept, it);
        return it->second;
    }
    std::shared_ptr<const std::string> compressed = brotli(body);
    if (!compressed)
        return nullptr;
    m_kept.emplace_front(body, compressed);
    if (m_kept.size() > keptAnswers)
        m_kept.pop_back();
    return compressed;
}

} // namespace devportal
