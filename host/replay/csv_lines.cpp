/*
 * Breaks a log's lines into cells for the reader. A header line is first scanned for its
 * separator, which is then set on the splitter and stays in force for each later line until it is
 * set again. libcsv hands fields back through callbacks that fill one vector, and the next split
 * overwrites it. The other helpers tidy or compare single cells and keep no state.
 */
#include "replay/csv_lines.h"

#include <csv.h>

#include <cctype>

#include "common/error.h"
#include "common/text.h"
#include "replay/flight_log.h"

namespace velko::replay {

bool blank(std::string_view text) { return trimmed(text, WHITE_SPACE).empty(); }

bool same_name(std::string_view a, std::string_view b)
{
    a = trimmed(a, WHITE_SPACE);
    b = trimmed(b, WHITE_SPACE);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string unquoted(std::string_view text)
{
    text = trimmed(text, WHITE_SPACE);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

FieldSplitter::FieldSplitter() : parser_(std::make_unique<csv_parser>())
{
    // Options of 0 leave libcsv's strict mode off, so a quote left open at the end of a line still
    // yields a field.
    if (csv_init(parser_.get(), 0) != 0) {
        throw Error("cannot set up the CSV reader", Error::BAD_INPUT);
    }
}

FieldSplitter::~FieldSplitter() { csv_free(parser_.get()); }

void FieldSplitter::set_separator(char separator)
{
    csv_set_delim(parser_.get(), static_cast<unsigned char>(separator));
    // A null function restores libcsv's default padding, space and tab; where tab parts the cells,
    // only a space may be padding.
    csv_set_space_func(parser_.get(), separator == '\t' ? only_space : nullptr);
}

const std::vector<std::string>& FieldSplitter::split(std::string_view line)
{
    fields_.clear();
    // The line comes without its line end, so csv_fini must close the last field and the row, and
    // ready the parser for the next line.
    if (csv_parse(parser_.get(), line.data(), line.size(), on_field, on_row_end, this) != line.size() ||
        csv_fini(parser_.get(), on_field, on_row_end, this) != 0) {
        throw Error(csv_strerror(csv_error(parser_.get())), Error::BAD_INPUT);
    }
    return fields_;
}

void FieldSplitter::on_field(void* text, std::size_t size, void* self)
{
    // One more than a header may have: a wider header is refused.
    constexpr std::size_t MOST_FIELDS = MAX_LOG_COLUMNS + 1;
    std::vector<std::string>& fields = static_cast<FieldSplitter*>(self)->fields_;
    if (fields.size() < MOST_FIELDS) {
        fields.emplace_back(text == nullptr ? "" : static_cast<const char*>(text), size);
    }
}

char separator_of(std::string_view header)
{
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    char before = '\0'; // the last character outside a run of spaces and tabs
    for (std::size_t i = 0; i < header.size();) {
        const char c = header[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            // A run of spaces and tabs: its tabs part cells unless a comma is beside it.
            std::size_t end = i;
            std::size_t run_tabs = 0;
            for (; end < header.size() && (header[end] == ' ' || header[end] == '\t'); ++end) {
                run_tabs += header[end] == '\t' ? 1 : 0;
            }
            // Tabs at either end of the line count too, since they part empty cells.
            if (before != ',' && (end == header.size() || header[end] != ',')) {
                tabs += run_tabs;
            }
            i = end;
            continue;
        }
        if (c == '"') {
            // A doubled quote inside a quoted cell flips this twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted) {
            commas += c == ',' ? 1 : 0;
            semicolons += c == ';' ? 1 : 0;
        }
        before = c;
        ++i;
    }
    // Semicolons win a tie with tabs but not with commas: `a;b,c;d` gives 2 against 1, so a
    // semicolon.
    if (semicolons > commas && semicolons >= tabs) {
        return ';';
    }
    return tabs > commas ? '\t' : ',';
}

std::string_view with_decimal_point(std::string_view text, std::string& scratch)
{
    const std::size_t comma = text.find(',');
    // Both `1,234,567` and `1,234.5` come back unchanged, but `1,234` becomes `1.234`.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos) {
        return text;
    }
    scratch.assign(text);
    scratch[comma] = '.';
    // This view points into `scratch`, so it holds only until the caller uses that string again.
    return scratch;
}

} // namespace velko::replay
