#pragma once

#include <httplib.h>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace devportal {

// Whether the request's Accept-Encoding admits Brotli ("br", not with q=0).
bool acceptsBrotli(const httplib::Request& request);

// Compresses answers for clients that ask for it, in place of the library's own compression,
// which runs Brotli at its highest quality on every answer and so costs more than the exchange
// it shortens. A large answer (a feed of megabytes) is compressed once and then served again
// from a few kept copies; a client that does not ask gets the answer as it is.
class AnswerCompression {
public:
    // Sends the response's body compressed when the request asks for Brotli, and as it is
    // otherwise. A response that streams its body is left alone.
    void apply(const httplib::Request& request, httplib::Response& response);

private:
    std::shared_ptr<const std::string> compressedBody(const std::string& body);

    std::mutex m_mutex;
    // Most recently used first: the body and its compressed form.
    std::list<std::pair<std::string, std::shared_ptr<const std::string>>> m_kept;
};

} // namespace devportal
