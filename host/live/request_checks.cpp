// The live preview's request checks.
#include "live/request_checks.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "common/text.h"

namespace velko {

namespace {

// Checks a request's JSON body, query parameters and scenario text, and hands back typed values or
// throws BadRequest with the words of the answer. A body goes through object_body first, which
// settles what members it may have; the member readers then work on that result and report what is
// missing or of the wrong kind. Query parameters go the same way through query_params and
// whole_param. The scenario check looks at first words and leaves the arguments to the script
// parser. No state is kept between calls.
constexpr const char* SCENARIO_COMMANDS[] = {"set", "fail", "light", "update", "click", "hover", "show", "events"};

// The longest whole number a query parameter may spell: 18 digits fit in
// 64 bits.
constexpr size_t MAX_PARAM_DIGITS = 18;

} // namespace

std::string request_message(const Error& e)
{
    return e.line() != 0 ? "line " + std::to_string(e.line()) + ": " + e.message() : e.message();
}

nlohmann::json object_body(const LiveRequest& request, std::initializer_list<const char*> members)
{
    if (request.content_type != "application/json") {
        throw BadRequest("the body must be JSON (Content-Type: application/json)");
    }
    // A member given twice would be taken the second time: refused, as a
    // query parameter given twice is.
    std::vector<std::set<std::string>> objects; // the members of each object being read
    std::string repeated;
    // The top of the stack is the innermost open object, so a name is compared with its own
    // siblings: {"a":{"a":1}} passes, {"a":1,"a":2} does not. Returning true keeps each value in
    // the result.
    const nlohmann::json::parser_callback_t check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start) {
            objects.emplace_back();
        } else if (event == nlohmann::json::parse_event_t::object_end && !objects.empty()) {
            objects.pop_back();
        } else if (event == nlohmann::json::parse_event_t::key && !objects.empty() &&
                   !objects.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    // The last argument turns parse exceptions off: malformed text comes back as a discarded value
    // instead.
    nlohmann::json body = nlohmann::json::parse(request.body, check, false);
    if (body.is_discarded()) {
        throw BadRequest("malformed JSON body");
    }
    if (!repeated.empty()) {
        throw BadRequest{"member " + quoted_word(repeated) + " given twice"};
    }
    if (!body.is_object()) {
        throw BadRequest("the body must be a JSON object");
    }
    // A listed member that is absent is no error here; member reports it if the route reads it, so
    // routes can have optional members.
    for (const auto& [key, value] : body.items()) {
        if (std::find_if(members.begin(), members.end(), [&](const char* m) { return key == m; }) == members.end()) {
            throw BadRequest("unknown member " + quoted_word(key));
        }
    }
    return body;
}

// The reference points into `body`, which must outlive it.
const nlohmann::json& member(const nlohmann::json& body, const char* name)
{
    auto found = body.find(name);
    if (found == body.end()) {
        throw BadRequest("missing member " + quoted_word(name));
    }
    return *found;
}

int64_t whole_member(const nlohmann::json& body, const char* name, int64_t min, int64_t max)
{
    const nlohmann::json& value = member(body, name);
    // Holds for signed and unsigned integers, but not for 3.0, which the parser keeps as a
    // floating-point number.
    if (!value.is_number_integer()) {
        throw BadRequest(quoted_word(name) + " must be a whole number");
    }
    // Unsigned values beyond int64 are beyond every range here.
    const bool too_large = value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX);
    // The conversion is skipped for a value that is too large, as it would wrap:
    // 9223372036854775808 would come out negative.
    const int64_t whole = too_large ? INT64_MAX : value.get<int64_t>();
    if (too_large || whole < min || whole > max) {
        throw BadRequest(quoted_word(name) + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) +
                         ")");
    }
    return whole;
}

std::string string_member(const nlohmann::json& body, const char* name)
{
    const nlohmann::json& value = member(body, name);
    if (!value.is_string()) {
        throw BadRequest(quoted_word(name) + " must be a string");
    }
    return value.get<std::string>();
}

std::map<std::string, std::string> query_params(const LiveRequest& request, std::initializer_list<const char*> names)
{
    std::map<std::string, std::string> params;
    for (const auto& [key, value] : request.query) {
        if (std::find_if(names.begin(), names.end(), [&](const char* n) { return key == n; }) == names.end()) {
            throw BadRequest("unknown query parameter " + quoted_word(key));
        }
        // emplace does not overwrite, so the second entry of a key in the multimap is noticed here
        // instead of being lost.
        if (!params.emplace(key, value).second) {
            throw BadRequest("query parameter " + quoted_word(key) + " given twice");
        }
    }
    return params;
}

uint64_t whole_param(const std::map<std::string, std::string>& params, const char* name)
{
    auto found = params.find(name);
    if (found == params.end()) {
        return 0;
    }
    const std::string& text = found->second;
    // The length test keeps stoull from overflowing, and the digit test keeps out the signs and
    // leading blanks it would accept. An empty value is refused, unlike an absent parameter.
    const bool digits = !text.empty() && text.size() <= MAX_PARAM_DIGITS &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw BadRequest(quoted_word(name) + " must be a whole number of at most " + std::to_string(MAX_PARAM_DIGITS) +
                         " digits");
    }
    return std::stoull(text);
}

void check_scenario_commands(const std::string& script)
{
    std::string allowed;
    for (const char* command : SCENARIO_COMMANDS) {
        allowed += std::string(allowed.empty() ? "" : ", ") + command;
    }
    int line_number = 0;
    for (size_t at = 0; at < script.size();) {
        ++line_number;
        size_t end = script.find('\n', at);
        if (end == std::string::npos) {
            end = script.size();
        }
        std::string line = script.substr(at, end - at);
        at = end + 1;
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            continue;
        }
        // When the word ends the line, npos - start is still longer than what is left, and substr
        // stops at the end. For "  set bank 5" start is 2 and the word is 3 characters long.
        const std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
        if (std::find(std::begin(SCENARIO_COMMANDS), std::end(SCENARIO_COMMANDS), word) == std::end(SCENARIO_COMMANDS)) {
            throw BadRequest(quoted_word(word) + " is not available in the live preview (" + allowed + ")",
                             line_number);
        }
    }
}

} // namespace velko
