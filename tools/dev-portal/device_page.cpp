/*
 * Builds the HTML of the device approval pages as plain strings, with no state and no input or
 * output of its own. Both public functions put together a fragment of body markup and hand it to
 * one shared frame, which adds the head, the inline styles and the heading. The frame escapes the
 * title but not the fragment, so the function that builds a fragment escapes the texts it puts in.
 */
#include "device_page.h"

namespace devportal {

namespace {

// A single pass over the input, so an ampersand written as part of a replacement is not replaced
// again. Both kinds of quote are covered because the result also goes into attribute values.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The content goes in as it is and must already be markup; the title is plain text, escaped at
// both places where it appears.
std::string pageFrame(const std::string& title, const std::string& content) {
    return "<!doctype html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Portale di sviluppo Mondrivak · " +
           escapeHtml(title) +
           "</title>\n<style>\n"
           "body{font-family:sans-serif;background:#14161c;color:#e8e6e1;display:flex;"
           "justify-content:center;padding-top:10vh;margin:0}\n"
           "main{background:#1f232c;padding:2rem 2.5rem;border-radius:10px;min-width:22rem}\n"
           "input{font-size:1.4rem;letter-spacing:.2em;padding:.4rem;width:12rem}\n"
           "button{font-size:1rem;padding:.5rem 1.2rem;margin:1rem .5rem 0 0;cursor:pointer}\n"
           ".muted{color:#9a978f}\n"
           "</style>\n</head>\n<body>\n<main>\n<h1>" +
           escapeHtml(title) + "</h1>\n" + content + "</main>\n</body>\n</html>\n";
}

} // namespace

std::string devicePage(const std::string& userCode, const std::optional<std::string>& label) {
    std::string content;
    // An empty label still counts as a label; only nullopt brings up the prompt for the code.
    if (label)
        content += "<p>Dispositivo: <strong>" + escapeHtml(*label) + "</strong></p>\n";
    else
        content += "<p class=\"muted\">Inserisci il codice mostrato dal programma.</p>\n";
    // Both buttons share the name decision, and a browser sends only the pressed one, so one form
    // carries the code and either choice.
    content += "<form method=\"post\" action=\"/device\">\n"
               "<label>Codice <input name=\"code\" autocomplete=\"off\" value=\"" +
               escapeHtml(userCode) +
               "\"></label><br>\n"
               "<button type=\"submit\" name=\"decision\" value=\"approve\">Approva</button>\n"
               "<button type=\"submit\" name=\"decision\" value=\"deny\">Nega</button>\n"
               "</form>\n";
    return pageFrame("Collega il dispositivo", content);
}

// The message is plain text: tags in it would show up literally on the page.
std::string decisionPage(const std::string& title, const std::string& message) {
    return pageFrame(title, "<p>" + escapeHtml(message) + "</p>\n");
}

} // namespace devportal
