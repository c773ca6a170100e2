// What the live preview's requests must be before anything in them is acted
// on: JSON object bodies of exactly the members a route names, each once;
// whole numbers within their ranges; query parameters a route takes, each
// once; the scenario box's commands. A request that is not so is refused
// with BadRequest, whose message says what was wrong.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "live/request.h"

namespace velko {

// A request refused with 400: the message says what was wrong, and for a
// scenario the line of its script ("line N: reason" in the answer).
class BadRequest : public Error {
public:
    explicit BadRequest(const std::string& message, int line = 0) : Error("", line, message, Error::BAD_INPUT) {}
};

// "line N: reason" for an error of a scenario's line, else the reason.
std::string request_message(const Error& e);

// A JSON object body (Content-Type: application/json) with only the members
// named, none given twice.
nlohmann::json object_body(const LiveRequest& request, std::initializer_list<const char*> members);
// The member `name`, which must be there.
const nlohmann::json& member(const nlohmann::json& body, const char* name);
// A JSON integer from `min` to `max`.
int64_t whole_member(const nlohmann::json& body, const char* name, int64_t min, int64_t max);
std::string string_member(const nlohmann::json& body, const char* name);

// The only query parameters a route takes; each at most once.
std::map<std::string, std::string> query_params(const LiveRequest& request, std::initializer_list<const char*> names);
// A parameter of plain decimal digits (at most 18); 0 when it is not given.
uint64_t whole_param(const std::map<std::string, std::string>& params, const char* name);

// The scenario box takes only the script commands that act on the gauges
// shown (set, fail, light, update, click, hover, show, events); the others
// touch files, load modules or reach into the gauges' routines. Checks the
// first word of each line as the script reader splits it.
void check_scenario_commands(const std::string& script);

} // namespace velko
