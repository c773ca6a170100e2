// The live preview's answers as JSON text, member by member: the brackets
// and commas are written here, the values as common/json.h prints them
// (numbers as `show` prints them), or as JSON text made elsewhere (another
// object, an event list of script/answers.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/json.h"

namespace velko {

class JsonArray;

class JsonObject {
public:
    // The member's value as JSON text.
    JsonObject& raw(const char* name, const std::string& json)
    {
        text_ += std::string(text_.size() > 1 ? ",\"" : "\"") + name + "\":" + json;
        return *this;
    }
    JsonObject& number(const char* name, double value) { return raw(name, json::number(value)); }
    template <typename Whole, typename = std::enable_if_t<std::is_integral_v<Whole>>>
    JsonObject& whole(const char* name, Whole value)
    {
        return raw(name, std::to_string(value));
    }
    JsonObject& string(const char* name, std::string_view value) { return raw(name, json::string(std::string(value))); }
    JsonObject& boolean(const char* name, bool value) { return raw(name, json::boolean(value)); }
    JsonObject& null(const char* name) { return raw(name, "null"); }
    JsonObject& object(const char* name, const JsonObject& value) { return raw(name, value.text()); }
    JsonObject& array(const char* name, const JsonArray& value);

    std::string text() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

class JsonArray {
public:
    // An element as JSON text.
    JsonArray& raw(const std::string& json)
    {
        text_ += (text_.size() > 1 ? "," : "") + json;
        return *this;
    }
    JsonArray& object(const JsonObject& value) { return raw(value.text()); }
    template <typename Whole, typename = std::enable_if_t<std::is_integral_v<Whole>>>
    JsonArray& whole(Whole value)
    {
        return raw(std::to_string(value));
    }

    std::string text() const { return text_ + "]"; }

private:
    std::string text_ = "[";
};

inline JsonObject& JsonObject::array(const char* name, const JsonArray& value) { return raw(name, value.text()); }

} // namespace velko
