// Mapping files (toml++) and the built-in mappings of the two log formats.
#include "replay/log_mapping.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/error.h"
#include "common/files.h"
#include "common/suggest.h"
#include "common/text.h"

namespace velko::replay {

namespace {

// A tank's capacity in its unit, from a thimble to a tanker.
constexpr double MIN_CAPACITY = 0.001;
// Both bounds are inclusive, and read_entry's refusal spells them out as text ("0.001 to
// 1000000"), so the message has to change together with these two.
constexpr double MAX_CAPACITY = 1e6;

// The separators a line's values may have between them.
struct Separator {
    // Compared exactly, without folding case: `separator = "tab"` is found, `"Tab"` is refused.
    std::string_view word; // as the mapping file writes it
    char character;
};
// A tab goes by a word here, while the other three stand for themselves. The refusal in
// read_columns lists these four words, so a new row needs a new message too.
constexpr Separator SEPARATORS[] = {{",", ','}, {";", ';'}, {" ", ' '}, {"tab", '\t'}};

// The pseudo-column of the log's clock.
constexpr std::string_view CLOCK_COLUMN = "time";

// The names table: the columns of the recorders' logs the reader knows,
// each with the variable it drives and the unit its recorder writes it in
// (a column whose log names its unit is in that one). Names are matched
// without regard to case. The first rows are the avionics format's own
// names (`avionics`): an avionics log without any column of a variable is
// warned of by them.
const KnownColumn KNOWN_COLUMNS[] = {
    // Glass-cockpit avionics.
    {"IAS", "airspeed", "kt", true},
    {"AltB", "altitude", "ft", true},
    {"BaroA", "altimeter_setting", "inHg", true},
    {"Roll", "bank", "deg", true},
    {"HDG", "heading", "deg", true},
    {"E1 RPM", "engine_rpm", "rpm", true},
    {"E1 MAP", "manifold_pressure", "inHg", true},
    {"E1 CHT1", "cylinder_head_temperature", "degF", true},
    {"E1 CHT2", "cylinder_head_temperature", "degF", true},
    {"E1 CHT3", "cylinder_head_temperature", "degF", true},
    {"E1 CHT4", "cylinder_head_temperature", "degF", true},
    {"E1 CHT5", "cylinder_head_temperature", "degF", true},
    {"E1 CHT6", "cylinder_head_temperature", "degF", true},
    {"E1 OilT", "oil_temperature", "degF", true},
    {"E1 OilP", "oil_pressure", "psi", true},
    {"E1 FPres", "fuel_pressure", "psi", true},
    {"FQtyL", "left_tank", "gal", true},
    {"FQtyR", "right_tank", "gal", true},
    {"volt1", "battery", "V", true},
    {"volt1", "alternator", "V", true},
    // The experimental display of the same family.
    {"AltInd", "altitude", "ft", false},
    {"Baro", "altimeter_setting", "inHg", false},
    {"FQty1", "left_tank", "gal", false},
    {"FQty2", "right_tank", "gal", false},
    // Engine monitors.
    {"RPM", "engine_rpm", "rpm", false},
    {"MAP", "manifold_pressure", "inHg", false},
    {"OIL P", "oil_pressure", "psi", false},
    {"OIL T", "oil_temperature", "degF", false},
    {"FUEL P", "fuel_pressure", "psi", false},
    {"CHT1", "cylinder_head_temperature", "degF", false},
    {"CHT2", "cylinder_head_temperature", "degF", false},
    {"CHT3", "cylinder_head_temperature", "degF", false},
    {"CHT4", "cylinder_head_temperature", "degF", false},
    {"CHT5", "cylinder_head_temperature", "degF", false},
    {"CHT6", "cylinder_head_temperature", "degF", false},
    {"FUEL L", "left_tank", "gal", false},
    {"FUEL R", "right_tank", "gal", false},
    {"VOLTS", "battery", "V", false},
    {"VOLTS", "alternator", "V", false},
    // EFIS datalog exports.
    {"oil pres", "oil_pressure", "psi", false},
    {"man pres", "manifold_pressure", "inHg", false},
    {"oil temp", "oil_temperature", "degF", false},
    {"fuel pres", "fuel_pressure", "psi", false},
    {"fuel lvl 1", "left_tank", "gal", false},
    {"fuel lvl 2", "right_tank", "gal", false},
};

// The built-in switch levels of the variables the names table drives from a voltage.
std::optional<double> builtin_level(const Variable& variable)
{
    // The level becomes the entry's `above`. A variable not named here gets nullopt, which leaves
    // its `above` unset.
    if (variable.name == "battery") {
        return BUS_VOLTAGE_PRESENT;
    }
    if (variable.name == "alternator") {
        return CHARGING_VOLTAGE;
    }
    return std::nullopt;
}

// The built-in entry of a variable the names table drives: the columns the
// log has of its names (a cylinder head temperature: the hottest of them;
// else the first), or with `avionics` and none of them, the avionics
// format's (the replay warns they are missing). false: none.
bool entry_from_names(const FlightLog& log, const Variable& variable, bool avionics, MappingEntry& entry)
{
    // `found` holds the log's own spelling of the columns it has; `own` holds the avionics names
    // of the variable, kept as the fallback for a log that has none of them.
    std::vector<std::string> found, own;
    std::string_view unit;
    for (const KnownColumn& row : KNOWN_COLUMNS) {
        // The whole table is walked for one variable, because its names are scattered over the
        // groups: engine_rpm is `E1 RPM` in one and `RPM` in another.
        if (row.variable != variable.name) {
            continue;
        }
        if (row.avionics) {
            own.emplace_back(row.name);
            // The first avionics row sets the unit provisionally, so that the fallback to `own`
            // has one. A column that is really found replaces it below.
            unit = unit.empty() ? row.unit : unit;
        }
        const int column = log.find_column(row.name);
        // A column is listed once even if two rows lead to it. The comparison uses the log's
        // spelling on both sides, since find_column itself ignores case.
        if (column >= 0 && std::find(found.begin(), found.end(), log.columns()[column].name) == found.end()) {
            found.push_back(log.columns()[static_cast<std::size_t>(column)].name);
            // The unit follows the first column found and then stays: for a log with `FUEL L` the
            // avionics row has put "gal" there, and the row of `FUEL L` sets it again as its own.
            unit = found.size() == 1 ? row.unit : unit;
        }
    }
    // Six cylinders mean six columns for one gauge, so this variable keeps its whole list and
    // reads the maximum. The others read a single column.
    const bool several = variable.name == "cylinder_head_temperature";
    if (found.empty()) {
        if (!avionics) {
            return false;
        }
        // `own` cannot be empty here: each variable in the names table has at least one avionics
        // row. A variable added without one would give an entry with no columns.
        found = own;
    } else if (!several) {
        // First in the order of the names table, not of the log: with both `AltB` and `AltInd`
        // present, `AltB` drives the altitude.
        found.resize(1);
    }
    entry.variable = &variable;
    entry.source = several ? Source::max : Source::column;
    entry.columns = std::move(found);
    // Goes in as the default, not as `unit`, which is where a mapping file's explicit choice is
    // put.
    entry.default_unit = find_unit(unit);
    // A dial in fractions is a tank's. A column in gallons can be turned into a share of full only
    // with a capacity, so the built-in one comes along.
    if (const Unit* dial = dial_unit(variable); dial != nullptr && dial->quantity == Quantity::fraction) {
        entry.capacity = BUILTIN_TANK_CAPACITY_GAL;
        entry.capacity_unit = find_unit("gal");
    }
    entry.above = builtin_level(variable);
    return true;
}

// Set once at the start by every built-in mapping: the fuel gauge shows the
// left tank, the altimeter's drum a standard setting until the log gives one.
struct BuiltinInitial {
    // Written as parse_setting reads it, the variable's name, a space and the value, the same form
    // read_initial builds from a mapping file.
    std::string_view setting;
};
const BuiltinInitial INITIAL[] = {{"fuel_selector left"}, {"altimeter_setting 29.92"}};

// A choice with positions, such as the fuel selector, has no reading to follow. A switch is let
// through because a level can turn a number into on or off.
bool follows_columns(const Variable& variable)
{
    return variable.kind != VariableKind::choice || is_switch(variable);
}

// The quantities a variable's columns may be in: its dial's, and a volume
// for a tank (with a capacity).
bool unit_fits(const Variable& variable, const Unit& unit)
{
    if (is_switch(variable)) {
        return true; // the switch levels are in whatever the column is in
    }
    const Unit* dial = dial_unit(variable);
    // A variable without a dial unit takes no unit at all. For a tank, both "percent of full"
    // units and volumes pass; for an airspeed, a unit of temperature does not.
    return dial != nullptr &&
           (unit.quantity == dial->quantity || (dial->quantity == Quantity::fraction && unit.quantity == Quantity::volume));
}

// A table's keys and values in the order the file writes them (toml++ keeps
// them sorted), so that the first mistake in the file is the one reported.
std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& table)
{
    // The pairs point into the table, so they are good only as long as it lives and is not
    // changed. The callers loop over a table that outlives the loop.
    std::vector<std::pair<const toml::key*, const toml::node*>> out;
    for (auto&& [key, node] : table) {
        out.emplace_back(&key, &node);
    }
    // By line, then by column, so keys of an inline table on one line keep their order as well: in
    // `{ unit = "kt", column = "IAS" }` the unit comes first although "column" sorts before it.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const toml::source_position pa = a.first->source().begin, pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return out;
}

// Follows the structure of a TOML text (strings and comments skipped) and
// refuses it at the first value nested deeper than MAX_MAPPING_DEPTH. Where
// the text is not TOML the scan stops: the library reports that mistake,
// and it reads no further than the mistake either.
class DepthScan {
public:
    // Keeps a view and a reference, not copies, so text and file name must outlive the scan.
    // MappingReader::read builds it, runs it and drops it in one statement.
    DepthScan(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    void run()
    {
        // A small state machine over tokens: a key, then a value, then what may follow a value.
        // Returning early means "not TOML" and is no error here, since toml::parse gets the same
        // text next.
        Expect expect = Expect::key;
        int parts = 0; // of the key being read
        bool part_due = true; // a key part comes next (at the start, after a dot)
        int depth = 0; // of the value that comes next
        // For `[a.b]` followed by `x.y = [[1]]`, the header sets a table depth of 2, the key adds
        // 2 parts, so the outer array is at depth 4, the inner one at 5 and the number at 6.
        for (Token token = next(); token != Token::end; token = next()) {
            if (expect == Expect::key) {
                // While a key is expected, the innermost open bracket can only be a `{`, because
                // an array goes on to expect values. A non-empty stack is therefore enough to tell
                // an inline table.
                const bool in_inline_table = !open_.empty();
                // Blank lines and comment lines end up here. Once a key has begun, a newline is a
                // mistake and falls through to the return.
                if (token == Token::newline && parts == 0) {
                    continue;
                }
                // At the start of a statement `[` opens a table header; after an `=` the same
                // token opens an array. The state tells the two apart.
                if (token == Token::open_square && parts == 0 && !in_inline_table) {
                    if (!header()) {
                        return;
                    }
                    expect = Expect::after;
                } else if (token == Token::close_curly && parts == 0 && in_inline_table) {
                    // Reached for an empty `{}` and for a comma just before the brace. The closed
                    // table was itself a value, so the scan goes on as after a value.
                    open_.pop_back();
                    expect = Expect::after;
                } else if (token == Token::word && part_due) {
                    ++parts;
                    // Parts and dots must alternate: `a.b` counts 2, while `a b` or `a..b` leaves
                    // the scan.
                    part_due = false;
                } else if (token == Token::dot && !part_due) {
                    part_due = true;
                } else if (token == Token::equals && !part_due) {
                    // Dotted keys make tables of their own, so each part counts a level. Inside an
                    // inline table the count starts from that table's depth, elsewhere from the
                    // last header's.
                    depth = (in_inline_table ? open_.back().depth : table_depth_) + parts;
                    parts = 0;
                    part_due = true;
                    expect = Expect::value;
                } else {
                    return;
                }
            } else if (expect == Expect::value) {
                // A value can stand after an `=` or inside an array, and only the array allows
                // line breaks and a closing bracket in its place.
                const bool in_array = !open_.empty() && open_.back().bracket == '[';
                if (token == Token::newline && in_array) {
                    continue;
                }
                if (token == Token::close_square && in_array) { // `[]`, or a comma before the end
                    open_.pop_back();
                    expect = Expect::after;
                    continue;
                }
                if (token != Token::word && token != Token::open_square && token != Token::open_curly) {
                    return;
                }
                // Checked before the bracket is pushed, so the stack cannot grow past the limit
                // however many brackets the text opens.
                check(depth);
                if (token == Token::word) {
                    expect = Expect::after;
                } else {
                    // The bracket is stored with its own depth, because `depth` moves on while the
                    // scan is inside it and is worked out again from here at the next comma.
                    open_.push_back({token == Token::open_square ? '[' : '{', depth});
                    expect = token == Token::open_square ? Expect::value : Expect::key;
                    ++depth; // an array's elements
                }
            } else {
                // After a value: more of it (`1.5`, `1979-05-27 07:32:00`), a
                // comma, a closing bracket, the line's end.
                const char bracket = open_.empty() ? '\0' : open_.back().bracket;
                // Dots are tokens of their own, so `1.5` arrives as word, dot, word. Newlines
                // inside brackets do not end the value, since an array may run over several lines.
                if (token == Token::word || token == Token::dot || (token == Token::newline && bracket != '\0')) {
                    continue;
                }
                if (token == Token::newline) {
                    // At top level the line's end finishes the statement, after a header as well
                    // as after a value.
                    expect = Expect::key;
                } else if (token == Token::comma && bracket != '\0') {
                    // The siblings of an element are one deeper than their bracket: in `[[1], 2]`
                    // the 2 is back at the outer array's depth plus 1. For an inline table the
                    // number is replaced at the next `=`.
                    depth = open_.back().depth + 1;
                    expect = bracket == '[' ? Expect::value : Expect::key;
                } else if ((token == Token::close_square && bracket == '[') ||
                           (token == Token::close_curly && bracket == '{')) {
                    // The state stays at `after`: the closed array or table was a value in
                    // whatever encloses it, so a comma, another bracket or the line's end comes
                    // next.
                    open_.pop_back();
                } else {
                    return;
                }
            }
        }
    }

private:
    // `key` covers the start of a statement and the inside of an inline table, `value` what
    // follows an `=` or stands in an array, `after` whatever comes once a value or a header is
    // complete.
    enum class Expect { key, value, after };
    enum class Token { end, newline, word, dot, equals, comma, open_square, close_square, open_curly, close_curly };
    struct Open {
        char bracket; // '[' an array, '{' an inline table
        int depth; // its own
    };

    void check(int depth) const
    {
        // A depth equal to the limit is still accepted. The line reported is the one the scan has
        // reached, which is the line of the bracket or word just read.
        if (depth > MAX_MAPPING_DEPTH) {
            throw Error(file_, line_,
                        "nested more than " + std::to_string(MAX_MAPPING_DEPTH) +
                            " deep (table headers, dotted keys, inline tables and arrays)",
                        Error::BAD_INPUT);
        }
    }

    // `[a.b]` or `[[a.b]]`, its first bracket read: the depth of the table
    // it opens, that of its keys. false: not a header.
    bool header()
    {
        // Looks at the character itself instead of calling next(), which would skip spaces: the
        // second bracket counts only directly after the first.
        const bool array = pos_ < text_.size() && text_[pos_] == '[';
        pos_ += array ? 1 : 0;
        int parts = 0;
        // Each round reads one name and the token behind it. A dot asks for another name, a
        // bracket ends the header, and anything else, `[]` included, is no header.
        for (Token token = next();; token = next()) {
            if (token != Token::word) {
                return false;
            }
            ++parts;
            token = next();
            if (token == Token::close_square) {
                break;
            }
            if (token != Token::dot) {
                return false;
            }
        }
        if (array && next() != Token::close_square) {
            return false;
        }
        // `[a.b]` gives 2 and `[[a.b]]` gives 3. A key below it adds its own parts, so `c = 1`
        // stands at 3 or 4.
        table_depth_ = parts + (array ? 1 : 0); // an array of tables: the array, then its table
        // Checked here as well as at values, so a header that is too deep is refused even with no
        // key under it.
        check(table_depth_);
        return true;
    }

    // The next token; strings and bare words are both words. Token::end also
    // where a string does not end.
    Token next()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                // Stops in front of the newline, so that the end of a line with a comment still
                // arrives as a token and finishes the statement.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else {
                break;
            }
        }
        if (pos_ >= text_.size()) {
            return Token::end;
        }
        const char c = text_[pos_];
        static constexpr std::pair<char, Token> SINGLE[] = {
            {'\n', Token::newline},    {'.', Token::dot},          {'=', Token::equals},
            {',', Token::comma},       {'[', Token::open_square},  {']', Token::close_square},
            {'{', Token::open_curly},  {'}', Token::close_curly},
        };
        for (const auto& [ch, token] : SINGLE) {
            if (c == ch) {
                ++pos_;
                // The count moves when the newline is consumed, so tokens read after it belong to
                // the new line.
                line_ += c == '\n' ? 1 : 0;
                return token;
            }
        }
        if (c == '"' || c == '\'') {
            // An unfinished string yields `end`, which stops run() in the same way as the end of
            // the text; toml::parse then reports the mistake.
            return string(c) ? Token::word : Token::end;
        }
        // Each character listed here is handled above, so the loop takes at least one character
        // and next() makes progress. Removing a case above without removing its character here
        // would make the scan stand still.
        constexpr std::string_view ENDS_A_WORD = " \t\r\n#.=,[]{}\"'";
        while (pos_ < text_.size() && ENDS_A_WORD.find(text_[pos_]) == std::string_view::npos) {
            ++pos_;
        }
        return Token::word;
    }

    // A string from its quote: basic ("", escapes) or literal (''), on one
    // line or, tripled, on many. false: it does not end.
    bool string(char quote)
    {
        // An empty `""` is not taken for a tripled quote: three characters are compared, so it
        // opens with one quote and the second closes it.
        const bool many = text_.compare(pos_, 3, std::string(3, quote)) == 0;
        pos_ += many ? 3 : 1;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Line breaks inside a tripled string are counted here, because they do not pass
            // through next() as tokens.
            if (c == '\n') {
                if (!many) {
                    return false;
                }
                ++line_;
            } else if (c == '\\' && quote == '"') {
                // Steps onto the escaped character, and the increment at the loop's end steps over
                // it, so the quote in `\"` does not close the string. In a literal string a
                // backslash is an ordinary character.
                ++pos_; // the escaped character, a newline after `\` included
                if (pos_ < text_.size() && text_[pos_] == '\n') {
                    ++line_;
                }
            } else if (c == quote && (!many || text_.compare(pos_, 3, std::string(3, quote)) == 0)) {
                pos_ += many ? 3 : 1;
                // `"""a""""`: up to two quotes more are the string's own.
                for (int extra = 0; many && extra < 2 && pos_ < text_.size() && text_[pos_] == quote; ++extra) {
                    ++pos_;
                }
                return true;
            }
            ++pos_;
        }
        return false;
    }

    std::string_view text_;
    // A reference into the caller's string, used for messages.
    const std::string& file_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // Stays in force until the next header, as in TOML; 0 stands for keys written before the first
    // one.
    int table_depth_ = 0; // of the last table header
    std::vector<Open> open_; // the arrays and inline tables the scan is in
};

} // namespace

// Reads one mapping file; LogMapping's friend.
class MappingReader {
public:
    // The file name goes into the mapping first, since both the messages and the finished
    // LogMapping take it from there. `text` is a view and must outlive read().
    MappingReader(std::string_view text, const std::string& file) : text_(text) { mapping_.file_ = file; }

    LogMapping read()
    {
        // Has to come before toml::parse: a text nested too deep is refused before the library
        // builds a tree from it.
        DepthScan(text_, mapping_.file_).run();
        toml::table root;
        try {
            root = toml::parse(text_, mapping_.file_);
        } catch (const toml::parse_error& e) {
            // The library's exception is turned into the program's own, so callers meet one kind
            // of error with file and line, whichever stage found the mistake.
            throw Error(mapping_.file_, static_cast<int>(e.source().begin.line), std::string(e.description()), Error::BAD_INPUT);
        }
        // `root` must live through this loop, as the ordered pairs point into it. What is kept is
        // copied into mapping_.
        for (const auto& [key_, node_] : in_file_order(root)) {
            const toml::key& key = *key_;
            const toml::node& node = *node_;
            const std::string name(key.str());
            if (name == "builtin") {
                const std::optional<bool> keep = node.value<bool>();
                // value<bool>() may convert from another type, so is_boolean() holds the file to a
                // real true or false.
                if (!keep || !node.is_boolean()) {
                    fail(line_of(node), "`builtin` is true or false");
                }
                mapping_.keeps_builtin_ = *keep;
            } else if (name == "variables") {
                read_variables(table_of(node, name));
            } else if (name == "initial") {
                read_initial(table_of(node, name));
            } else if (name == "columns") {
                read_columns(table_of(node, name));
            } else {
                // Unknown keys are refused, not ignored, so that a misspelt `[variable]` does not
                // quietly leave the built-in mapping in place.
                fail(line_of(key), "unknown key " + quoted_word(name, "`") + " (builtin, variables, initial, columns)");
            }
        }
        // Moves the result out, which makes a reader good for one read().
        return std::move(mapping_);
    }

private:
    // Being [[noreturn]] lets the callers use a pointer or an optional right after the check that
    // calls fail().
    [[noreturn]] void fail(int line, const std::string& message) { throw Error(mapping_.file_, line, message, Error::BAD_INPUT); }

    static int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
    static int line_of(const toml::key& key) { return static_cast<int>(key.source().begin.line); }

    const toml::table& table_of(const toml::node& node, const std::string& name)
    {
        if (!node.is_table()) {
            fail(line_of(node), quoted_word(name, "`") + " is a table ([" + name + "])");
        }
        return *node.as_table();
    }

    const Variable& variable_of(const toml::key& key)
    {
        const Variable* variable = find_variable(key.str());
        if (variable == nullptr) {
            fail(line_of(key), "unknown variable " + quoted_word(key.str(), "`") +
                                   did_you_mean_among(key.str(), variable_names(), "variables", "`"));
        }
        // Compared by address: entries point into the variable table, so one variable is one
        // object. The search is linear, over as many entries as the file maps.
        for (const MappingEntry& entry : mapping_.entries_) {
            if (entry.variable == variable) {
                fail(line_of(key), std::string(variable->name) + " is mapped twice (also on line " +
                                       std::to_string(entry.line) + ")");
            }
        }
        return *variable;
    }

    const Unit& unit_of(const toml::node& node)
    {
        const std::optional<std::string> text = node.value<std::string>();
        if (!text) {
            fail(line_of(node), "a unit is a string (\"kt\", \"degC\", \"psi\")");
        }
        const Unit* unit = find_unit(*text);
        if (unit == nullptr) {
            fail(line_of(node), "unknown unit " + quoted_word(*text, "`"));
        }
        return *unit;
    }

    std::string column_of(const toml::node& node, const std::string& what)
    {
        const std::optional<std::string> text = node.value<std::string>();
        // The empty string is refused too, so an entry read from a file never carries a nameless
        // column.
        if (!text || !node.is_string() || text->empty()) {
            fail(line_of(node), what + " names a column, a string");
        }
        return *text;
    }

    double number_of(const toml::node& node, const std::string& what)
    {
        // Integers take their own way, because a conversion to double could round a large one
        // without a sign of it.
        if (node.is_integer()) {
            return exact(node, what);
        }
        const std::optional<double> value = node.value<double>();
        // TOML has `inf` and `nan` as floats, and isfinite() refuses them here, so callers can
        // compare the result without minding NaN.
        if (!value || !node.is_number() || !std::isfinite(*value)) {
            fail(line_of(node), what + " is a number");
        }
        return *value;
    }

    // An integer node as the double that is that integer, or refused.
    double exact(const toml::node& node, const std::string& what)
    {
        const std::int64_t value = node.as_integer()->get();
        // 2^53 itself is accepted. One more, 9007199254740993, has no double of its own and would
        // be read as 9007199254740992.
        if (value > MAX_EXACT_INTEGER || value < -MAX_EXACT_INTEGER) {
            const std::string sign = value < 0 ? "-" : "";
            fail(line_of(node), what + " " + std::to_string(value) + " is beyond " + sign + "2^53 (" + sign +
                                    std::to_string(MAX_EXACT_INTEGER) + "), past which integers are not read exactly");
        }
        return static_cast<double>(value);
    }

    void read_variables(const toml::table& table)
    {
        for (const auto& [key_, node_] : in_file_order(table)) {
            const toml::key& key = *key_;
            const toml::node& node = *node_;
            const Variable& variable = variable_of(key);
            MappingEntry entry;
            entry.variable = &variable;
            entry.line = line_of(key);
            // Asked before the value is looked at, so even `= false` is refused for such a
            // variable.
            if (!follows_columns(variable)) {
                fail(entry.line, std::string(variable.name) + " does not follow a log; set it in [initial]");
            }
            if (node.is_boolean()) {
                if (*node.value<bool>()) {
                    fail(entry.line, std::string(variable.name) + " = true: name its column, or false to leave it alone");
                }
                // `false` still makes an entry, one without a source. over() finds it and so does
                // not bring back the built-in entry; dropping it here would.
                entry.source = Source::none;
            } else if (node.is_string()) {
                set_column(entry, column_of(node, std::string(variable.name)));
            } else if (node.is_table()) {
                read_entry(entry, *node.as_table());
            } else {
                fail(entry.line, std::string(variable.name) + " is a column name, a table { column = ... } or false");
            }
            // Runs after the whole entry is read, since `unit` and `capacity` may come in either
            // order and are judged together.
            check_entry(entry);
            mapping_.entries_.push_back(std::move(entry));
        }
    }

    void set_column(MappingEntry& entry, const std::string& column)
    {
        // Compared exactly: `time` means the log's clock, `Time` a column of that name.
        entry.source = column == CLOCK_COLUMN ? Source::clock : Source::column;
        entry.columns = {column};
        if (entry.source == Source::clock && entry.variable->kind != VariableKind::clock) {
            fail(entry.line, quoted_word(CLOCK_COLUMN, "`") + " is the log's clock; only clock_second follows it");
        }
    }

    void read_entry(MappingEntry& entry, const toml::table& table)
    {
        const std::string name(entry.variable->name);
        // Counts the keys that name a source. `column` beside `sum`, or `sum` beside `max`, makes
        // 2 and is refused below, so the columns the two have mixed in the entry are not used.
        int sources = 0;
        for (const auto& [key_, node_] : in_file_order(table)) {
            const toml::key& key = *key_;
            const toml::node& node = *node_;
            const std::string k(key.str());
            if (k == "column") {
                set_column(entry, column_of(node, "`column`"));
                ++sources;
            } else if (k == "sum" || k == "max") {
                const toml::array* array = node.as_array();
                // An empty list is refused, since there is no sum or maximum of no columns.
                if (array == nullptr || array->empty()) {
                    fail(line_of(node), quoted_word(k, "`") + " is a list of columns, [\"A\", \"B\"]");
                }
                entry.source = k == "sum" ? Source::sum : Source::max;
                for (const toml::node& column : *array) {
                    entry.columns.push_back(column_of(column, quoted_word(k, "`")));
                }
                ++sources;
            } else if (k == "unit") {
                entry.unit = &unit_of(node);
                // Checked as soon as it is read, which reports the line of the unit itself: `unit
                // = "psi"` on an airspeed is a pressure and is refused.
                if (!unit_fits(*entry.variable, *entry.unit)) {
                    fail(line_of(node), quoted_word(entry.unit->name, "`") + " is a unit of " +
                                            std::string(quantity_name(entry.unit->quantity)) + ", not of " + name +
                                            " (" + std::string(entry.variable->unit) + ")");
                }
            } else if (k == "capacity") {
                entry.capacity = number_of(node, "`capacity`");
                // The dial's unit may be missing, so the pointer is tested before its quantity is
                // asked for.
                if (dial_unit(*entry.variable) == nullptr || dial_unit(*entry.variable)->quantity != Quantity::fraction) {
                    fail(line_of(node), "only the tanks have a capacity, not " + name);
                }
                // Within what a tank holds: a capacity near 0 would make a reading of infinite percent.
                if (!(entry.capacity >= MIN_CAPACITY && entry.capacity <= MAX_CAPACITY)) {
                    fail(line_of(node), "the capacity is the volume that reads full, 0.001 to 1000000");
                }
            } else if (k == "above" || k == "below") {
                if (!is_switch(*entry.variable)) {
                    fail(line_of(node), quoted_word(k, "`") + " is for the switches, not " + name);
                }
                (k == "above" ? entry.above : entry.below) = number_of(node, quoted_word(k, "`"));
            } else {
                fail(line_of(key),
                     "unknown key " + quoted_word(k, "`") + " (column, sum, max, unit, capacity, above, below)");
            }
        }
        // None is as wrong as two: a table with just `unit = "kt"` says nothing about where the
        // readings come from.
        if (sources != 1) {
            fail(entry.line, name + " needs one of `column`, `sum` and `max`");
        }
        // A switch gets one level and one direction; with both, a value could satisfy the two at
        // once or neither.
        if (entry.above && entry.below) {
            fail(entry.line, name + " takes `above` or `below`, not both");
        }
    }

    void check_entry(MappingEntry& entry)
    {
        // A tank with a capacity but no unit of its own, `{ column = "L", capacity = 26 }`, is
        // taken as gallons by default.
        if (entry.capacity > 0.0 && entry.unit == nullptr) {
            entry.default_unit = find_unit("gal"); // when the log names no unit either
        }
        // A capacity from the file is at least MIN_CAPACITY, so 0 can stand for "not given".
        // Without one, a volume could not be turned into a share of full.
        if (entry.unit != nullptr && entry.unit->quantity == Quantity::volume && entry.capacity == 0.0) {
            fail(entry.line, std::string(entry.variable->name) + " in " + std::string(entry.unit->name) +
                                 " needs its `capacity`, the volume that reads full");
        }
    }

    void read_initial(const toml::table& table)
    {
        for (const auto& [key_, node_] : in_file_order(table)) {
            const toml::key& key = *key_;
            const toml::node& node = *node_;
            const int line = line_of(key);
            std::string value;
            if (node.is_string()) {
                value = *node.value<std::string>();
            } else if (node.is_integer()) {
                // The value goes back to text because parse_setting reads words and numbers alike.
                // `altimeter_setting = 30` becomes "altimeter_setting 30".
                value = format_number(exact(node, quoted_word(key.str(), "`")));
            } else if (node.is_number()) {
                value = format_number(*node.value<double>());
            } else {
                fail(line_of(node), "an initial value is a number or a word (\"on\", \"left\")");
            }
            Setting setting{};
            try {
                // One parser checks names and values for the mapping file and the built-in
                // settings, so both accept the same things.
                setting = parse_setting(std::string(key.str()) + " " + value);
            } catch (const Error& e) {
                // The parser knows nothing of the file, so its message is thrown again with the
                // file's name and the key's line.
                fail(line, e.what());
            }
            // Looks at the variable the parser found, not at the key's text, so two keys that lead
            // to one variable count as a repeat.
            for (const InitialSetting& other : mapping_.initial_) {
                if (other.variable == setting.variable) {
                    fail(line, std::string(setting.variable->name) + " is set twice (also on line " +
                                   std::to_string(other.line) + ")");
                }
            }
            // The line is kept for the message about a repeat; built-in settings carry 0 there.
            mapping_.initial_.push_back({setting.variable, setting.host, line});
        }
    }

    void read_columns(const toml::table& table)
    {
        for (const auto& [key_, node_] : in_file_order(table)) {
            const toml::key& key = *key_;
            const toml::node& node = *node_;
            const std::string k(key.str());
            if (k == "separator") {
                const std::optional<std::string> text = node.value<std::string>();
                const auto known = std::find_if(std::begin(SEPARATORS), std::end(SEPARATORS),
                                                [&](const Separator& s) { return text && s.word == *text; });
                // `known` points past the table when the value is no string or no known word, and
                // must not be read before this test.
                if (!node.is_string() || known == std::end(SEPARATORS)) {
                    fail(line_of(node), "the separator is \",\", \";\", \" \" or \"tab\"");
                }
                mapping_.separator_ = known->character;
            } else if (k == "order") {
                const toml::array* array = node.as_array();
                if (array == nullptr || array->empty()) {
                    fail(line_of(node), "`order` is a list of column names, [\"IAS\", \"AltB\"]");
                }
                for (const toml::node& column : *array) {
                    std::string name = column_of(column, "`order`");
                    for (const std::string& other : mapping_.column_order_) {
                        // Case is ignored because the log finds its columns without regard to
                        // case: `IAS` and `ias` would name the same one.
                        if (lower_case(other) == lower_case(name)) {
                            fail(line_of(column), "column " + quoted_word(name, "`") + " is in `order` twice");
                        }
                    }
                    mapping_.column_order_.push_back(std::move(name));
                }
            } else {
                fail(line_of(key), "unknown key " + quoted_word(k, "`") + " (order, separator)");
            }
        }
        // A [columns] table with just a separator is refused here, so a separator from a file
        // comes with the names it separates.
        if (mapping_.column_order_.empty()) {
            fail(line_of(table), "[columns] needs its `order`, the columns' names as the lines give them");
        }
        // Done after the loop, as `separator` may stand below `order` in the file. A name with the
        // separator in it, such as `E1 RPM` with a space, would be split into two cells.
        for (const std::string& name : mapping_.column_order_) {
            if (name.find(mapping_.separator_) != std::string::npos) {
                fail(line_of(table), "column " + quoted_word(name, "`") + " holds the separator");
            }
        }
    }

    std::string_view text_;
    LogMapping mapping_;
};

LogMapping LogMapping::builtin(const FlightLog& log)
{
    LogMapping mapping;
    if (log.format() == LogFormat::avionics) {
        // The variables of the names table, in its order, then the log's clock.
        for (const KnownColumn& row : KNOWN_COLUMNS) {
            // Dereferenced without a test, so each variable named in the table must be one that
            // find_variable knows.
            const Variable* variable = find_variable(row.variable);
            MappingEntry entry;
            // A variable has several rows, and the first one already gathers the columns of them
            // all. The find() skips the rest, so a variable has one entry.
            if (mapping.find(*variable) == nullptr && entry_from_names(log, *variable, true, entry)) {
                mapping.entries_.push_back(std::move(entry));
            }
        }
        MappingEntry clock;
        clock.variable = find_variable("clock_second");
        // The time comes from the log's clock and not from a column, so this entry has no columns.
        clock.source = Source::clock;
        clock.default_unit = find_unit("s");
        mapping.entries_.push_back(std::move(clock));
    } else {
        bool clock = false;
        for (const LogColumn& column : log.columns()) {
            // In any case: loggers write `RPM`, `MAP`, `CHT`.
            const Variable* variable = find_variable(lower_case(column.name));
            // Columns are taken in the log's order, so if two carry the name of one variable the
            // first drives it.
            if (variable == nullptr || !follows_columns(*variable) || mapping.find(*variable) != nullptr) {
                continue; // the replay warns of the columns that drive nothing
            }
            MappingEntry entry;
            entry.variable = variable;
            entry.source = Source::column;
            entry.columns = {column.name};
            // The log's column may give a share of full or a volume. The capacity is there for the
            // second case.
            if (const Unit* dial = dial_unit(*variable); dial != nullptr && dial->quantity == Quantity::fraction) {
                entry.capacity = BUILTIN_TANK_CAPACITY_GAL;
                entry.capacity_unit = find_unit("gal");
            }
            // Remembers that the log drives the clock with a column of its own, so that the log's
            // clock is not added as a second source below.
            clock = clock || variable->kind == VariableKind::clock;
            mapping.entries_.push_back(std::move(entry));
        }
        // The columns named as the formats read name them (`IAS`, `E1 RPM`,
        // `OIL P`), with their formats' units.
        for (const KnownColumn& row : KNOWN_COLUMNS) {
            const Variable* variable = find_variable(row.variable);
            MappingEntry entry;
            // Fills the gaps the first pass left: in a log with both `airspeed` and `IAS` the
            // first keeps the variable. With `false` passed, a variable without a column gets no
            // entry, where an avionics log would get one and a warning.
            if (mapping.find(*variable) == nullptr && entry_from_names(log, *variable, false, entry)) {
                mapping.entries_.push_back(std::move(entry));
            }
        }
        if (!clock) {
            MappingEntry entry;
            entry.variable = find_variable("clock_second");
            entry.source = Source::clock;
            mapping.entries_.push_back(std::move(entry));
        }
    }
    for (const BuiltinInitial& initial : INITIAL) {
        const Setting setting = parse_setting(initial.setting);
        mapping.initial_.push_back({setting.variable, setting.host, 0});
    }
    return mapping;
}

LogMapping LogMapping::of(std::vector<MappingEntry> entries)
{
    LogMapping mapping;
    // The entries are taken as they come; the checks a mapping file goes through are in
    // MappingReader.
    mapping.entries_ = std::move(entries);
    return mapping;
}

LogMapping LogMapping::read(const std::string& path)
{
    // A folder, a device or a file beyond the size a mapping file may have is
    // refused as such (common/files.h).
    return parse(read_file(path, FileKind::mapping), path);
}

LogMapping LogMapping::parse(std::string_view text, const std::string& file) { return MappingReader(text, file).read(); }

LogMapping LogMapping::over(const LogMapping& builtin) const
{
    LogMapping merged;
    merged.file_ = file_;
    merged.keeps_builtin_ = keeps_builtin_;
    // The file's column order, else the built-in one while its entries are kept.
    const LogMapping& order = column_order_.empty() && keeps_builtin_ ? builtin : *this;
    merged.column_order_ = order.column_order_;
    merged.separator_ = order.separator_;
    // In the order of the variable table, whoever gives them.
    for (const Variable& variable : variables()) {
        // The file's entry replaces the built-in one whole, with no mixing of their fields. A file
        // that maps just `airspeed` keeps the other built-in entries, unless it says `builtin =
        // false`. An entry set to false is copied too and so hides the built-in one.
        if (const MappingEntry* entry = find(variable)) {
            merged.entries_.push_back(*entry);
        } else if (keeps_builtin_ && builtin.find(variable) != nullptr) {
            merged.entries_.push_back(*builtin.find(variable));
        }
        const auto initial_of = [&](const LogMapping& m) -> const InitialSetting* {
            for (const InitialSetting& s : m.initial_) {
                if (s.variable == &variable) {
                    return &s;
                }
            }
            return nullptr;
        };
        // Settings follow the same rule as entries but are looked up apart from them: a file can
        // set `altimeter_setting` at the start and leave its column to the built-in mapping.
        if (const InitialSetting* mine = initial_of(*this)) {
            merged.initial_.push_back(*mine);
        } else if (const InitialSetting* theirs = initial_of(builtin); theirs != nullptr && keeps_builtin_) {
            merged.initial_.push_back(*theirs);
        }
    }
    return merged;
}

const MappingEntry* LogMapping::find(const Variable& variable) const
{
    for (const MappingEntry& entry : entries_) {
        // By address, so `variable` has to be the object from the variable table, not a copy of
        // it. The pointer returned goes into entries_ and is good until that vector changes.
        if (entry.variable == &variable) {
            return &entry;
        }
    }
    return nullptr;
}

void LogMapping::set_column_order(std::vector<std::string> order, char separator)
{
    column_order_ = std::move(order);
    separator_ = separator;
}

std::span<const KnownColumn> known_columns() { return KNOWN_COLUMNS; }

MappingEntry column_entry(std::string_view variable, std::string_view column, std::string_view unit)
{
    MappingEntry entry;
    entry.variable = find_variable(variable);
    entry.source = Source::column;
    entry.columns = {std::string(column)};
    // An empty `unit` leaves the default unset instead of looking up a unit with no name.
    entry.default_unit = unit.empty() ? nullptr : find_unit(unit);
    return entry;
}

LogMapping mapping_for(const FlightLog& log, const LogMapping* file)
{
    LogMapping builtin = LogMapping::builtin(log);
    // `file` may be null, for a replay without a mapping file. The built-in mapping is made from
    // the log either way, since over() may need it.
    return file == nullptr ? builtin : file->over(builtin);
}

} // namespace velko::replay
