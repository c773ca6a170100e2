// Host variables by token or by name.
#include "script/settings.h"

#include <cctype>

#include "common/error.h"
#include "common/suggest.h"
#include "common/text.h"
#include "replay/variables.h"
#include "script/script.h"

namespace velko {

namespace {

// A token is written as a number: a figure, a sign or 0x first.
bool looks_like_token(const std::string& text)
{
    // The cast matters because isdigit is undefined for a negative char. An empty word falls
    // through to the name lookup.
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0 || text[0] == '+' || text[0] == '-');
}

} // namespace

HostSetting parse_host_setting(const std::string& what, const std::string& value)
{
    if (looks_like_token(what)) {
        // The first character settles the form with no way back: `61x` is refused as a bad token,
        // never tried as a name, and `-1` counts as a token by its sign, then fails the range. The
        // upper bound keeps the UINT32 cast below lossless.
        const auto token = parse_whole(what, 0, UINT32_MAX);
        if (!token) {
            throw Error("bad number " + quoted_word(what) + " for TOKEN", Error::BAD_INPUT);
        }
        const auto number = parse_value(value);
        if (!number) {
            throw Error("bad number " + quoted_word(value) + " for VALUE", Error::BAD_INPUT);
        }
        return {UINT32(*token), *number};
    }
    if (replay::find_variable(what) == nullptr) {
        throw Error("unknown variable " + quoted_word(what) +
                        did_you_mean_among(what, replay::variable_names(), "a token, or a variable's name"),
                    Error::BAD_INPUT);
    }
    const replay::Setting setting = replay::parse_setting(what + " " + value);
    return {setting.variable->token, setting.host};
}

HostSetting parse_set_option(const std::string& text)
{
    // Only the first `=` splits, so later ones stay in the value. Blanks are refused because a
    // name and its value are rejoined with a space further down.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || text.find_first_of(" \t") != std::string::npos) {
        throw Error("bad --set " + quoted_word(text) + " (TOKEN=VALUE or name=value)", Error::BAD_INPUT);
    }
    try {
        const std::string what = text.substr(0, equals), value = text.substr(equals + 1);
        if (lower_case(value) == "nodata") {
            const replay::Variable* variable = looks_like_token(what) ? nullptr : replay::find_variable(what);
            // A known name skips parse_setting, whose range for that dial need not include 0.
            // Tokens and unknown names still go through parse_host_setting with "0", which checks
            // them and raises the usual errors.
            HostSetting setting =
                variable != nullptr ? HostSetting{variable->token, 0.0} : parse_host_setting(what, "0");
            setting.value = 0.0;
            setting.no_data = true;
            return setting;
        }
        return parse_host_setting(what, value);
    } catch (const Error& e) {
        throw Error("bad --set " + quoted_word(text) + ": " + e.message(), Error::BAD_INPUT);
    }
}

} // namespace velko
