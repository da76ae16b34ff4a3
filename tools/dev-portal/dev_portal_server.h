#pragma once

#include "answer_compression.h"
#include "portal_state.h"
#include "scripted_answers.h"

#include <atomic>
#include <httplib.h>
#include <string>

namespace devportal {

// The development portal: the five addon endpoints with bearer checks, the device approval
// page, and the control API under /_control/ with which tests script it.
class DevPortalServer {
public:
    DevPortalServer();

    // Binds to 127.0.0.1 on `port` (0 for a free one); the bound port, or -1.
    int bind(int port);
    // Serves until stop(); false when serving failed.
    bool listen();
    // Safe from any thread; cuts scripted waits short.
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void handleControl(const httplib::Request& request, httplib::Response& response);
    void handlePortal(const httplib::Request& request, httplib::Response& response);

    void postSignups(const httplib::Request& request, httplib::Response& response);
    void getFeed(const httplib::Request& request, httplib::Response& response);
    void startDevice(const httplib::Request& request, httplib::Response& response);
    void pollDevice(const httplib::Request& request, httplib::Response& response);
    void revokeCurrent(const httplib::Request& request, httplib::Response& response);
    void devicePageGet(const httplib::Request& request, httplib::Response& response);
    void devicePagePost(const httplib::Request& request, httplib::Response& response);

    // The request's valid bearer token; answers 401 and gives an empty text otherwise.
    std::string requireToken(const httplib::Request& request, httplib::Response& response);

    httplib::Server m_server;
    PortalState m_state;
    ScriptBook m_scripts;
    RequestLog m_log;
    AnswerCompression m_compression;
    std::atomic<bool> m_stopping{false};
    std::string m_origin;
};

} // namespace devportal
