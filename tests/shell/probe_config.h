#pragma once

// What the probe builds of the program and of its window process change in the configuration,
// from the environment of the test.
#include "config/app_context.h"
#include "config/build_settings.h"
#include "config/embedded_assets.h"
#include "shell/shell_config.h"

#include <QtGlobal>

namespace mondrivak::test {

// A page that opens the web channel and keeps every reply, for the tests to read back.
inline const char* const probeTestPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head><body>
<a id="away" href="https://example.invalid/">away</a>
<script>
window.replies = [];
window.events = [];
new QWebChannel(qt.webChannelTransport, function (channel) {
  window.bridge = channel.objects.bridge;
  bridge.reply.connect(function (id, ok, payload) { replies.push([id, ok, payload]); });
  bridge.event.connect(function (name, payload) { events.push([name, payload]); });
  window.channelReady = true;
});
</script></body></html>)";

inline void adjustProbeConfig(ShellConfig& config) {
    // A development portal on a port of the test's own.
    const QString portal = qEnvironmentVariable("MONDRIVAK_PROBE_PORTAL");
    if (!portal.isEmpty()) {
        BuildSettings settings = compiledBuildSettings();
        settings.portalBaseUrl = portal;
        config = shellConfigFrom(
            std::make_shared<const AppContext>(build_app_context(compiledPageTable(), settings)));
        config.portalBaseUrl = portal;
    }
    if (qEnvironmentVariableIsSet("MONDRIVAK_PROBE_NO_ICON"))
        config.icon = QImage();
    if (qEnvironmentVariableIsSet("MONDRIVAK_PROBE_TEST_PAGE")) {
        config.pageFile = [](const QString& path) -> std::optional<PageFile> {
            if (path != u"/index.html")
                return std::nullopt;
            return PageFile{"text/html", probeTestPage};
        };
    }
}

} // namespace mondrivak::test
