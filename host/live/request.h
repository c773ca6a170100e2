// A request to the live preview as the HTTP server hands it over, and its
// answer, in one step or in two (a picture drawn without the lock).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace velko {

struct LiveRequest {
    std::string method; // "GET", "POST", ...
    std::string path; // without the query
    std::multimap<std::string, std::string> query; // decoded
    std::string content_type; // without parameters ("application/json")
    std::string host; // the Host header; checked when allowed_hosts is not empty
    std::string body;
    std::string origin = {}; // the Origin header; "" when there is none
    std::string remote = {}; // the address the request came from ("127.0.0.1", "::1")
};

struct LiveAnswer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::string origin = {}; // the Origin header; "" when there is none
    std::string remote = {}; // the address the request came from ("127.0.0.1", "::1")
};

// A request answered in two steps, so that no picture is drawn under the
// lock: LivePreview::begin (under the lock) gives the answer, or for a
// picture that is not drawn yet what it needs (a copy of the looks, the
// boxes and the light); `draw` then makes its PNG bytes, on any thread and
// without the lock, and `keep` (under the lock again) keeps them for the
// next request of the same frame.
struct LiveStep {
    LiveStep(LiveAnswer whole = {}) : answer(std::move(whole)) {} // NOLINT: an answer is a step
    LiveAnswer answer; // a picture's status and type; its body once drawn
    std::function<std::string()> draw; // empty: the answer is whole
    std::function<void(const std::string& png)> keep; // may be empty
};

} // namespace velko
