/*
 * Turns a JSON page description into HTML. It builds a body from the sections and cards, then
 * substitutes the body, title, class and lead into the template's placeholders. All content text
 * goes through escapeHtml before it is inserted.
 */
#include "demo/PageRenderer.h"

#include <nlohmann/json.hpp>

namespace demo {

namespace {

// Strings come out without quotes and anything else as JSON text, so 12.5 gives "12.5" and true
// gives "true".
std::string textOf(const nlohmann::json &value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that contains the placeholder
    // is not replaced again and the loop ends.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void appendTable(std::string &html, const nlohmann::json &table)
{
    html += "<table>\n<thead><tr>";
    // A missing "columns" or "rows" gives an empty header or body. Each row is an array of cells.
    for (const auto &column : table.value("columns", nlohmann::json::array()))
        html += "<th>" + escapeHtml(textOf(column)) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (const auto &row : table.value("rows", nlohmann::json::array())) {
        html += "<tr>";
        for (const auto &cell : row)
            html += "<td>" + escapeHtml(textOf(cell)) + "</td>";
        html += "</tr>\n";
    }
    html += "</tbody>\n</table>\n";
}

void appendSection(std::string &html, const nlohmann::json &section)
{
    if (section.contains("heading"))
        html += "<h2>" + escapeHtml(textOf(section["heading"])) + "</h2>\n";
    for (const auto &paragraph : section.value("text", nlohmann::json::array()))
        html += "<p>" + escapeHtml(textOf(paragraph)) + "</p>\n";
    if (section.contains("list")) {
        html += "<ul>\n";
        for (const auto &item : section["list"])
            html += "<li>" + escapeHtml(textOf(item)) + "</li>\n";
        html += "</ul>\n";
    }
    if (section.contains("table"))
        appendTable(html, section["table"]);
}

} // namespace

std::string escapeHtml(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, so UTF-8 sequences pass unchanged. Double quotes are escaped too, so the
    // result also fits inside double-quoted attributes.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string renderPage(const std::string &pageTemplate, const nlohmann::json &page)
{
    std::string body;
    for (const auto &section : page.value("sections", nlohmann::json::array()))
        appendSection(body, section);
    // Each card shows its title in bold followed by its text; a missing member shows as empty.
    if (page.contains("cards")) {
        body += "<div class=\"cards\">\n";
        for (const auto &card : page["cards"])
            body += "<div class=\"card\"><b>" + escapeHtml(textOf(card.value("title", nlohmann::json("")))) +
                    "</b>" + escapeHtml(textOf(card.value("text", nlohmann::json("")))) + "</div>\n";
        body += "</div>\n";
    }

    std::string lead;
    if (page.contains("lead"))
        lead = "<p>" + escapeHtml(textOf(page["lead"])) + "</p>";

    std::string html = pageTemplate;
    // The body goes in last, so that placeholder-like text inside the content stays as it is.
    replaceAll(html, "{{TITLE}}", escapeHtml(textOf(page.value("title", nlohmann::json("")))));
    // "compact" set to true yields class "compact"; otherwise the placeholder becomes empty.
    replaceAll(html, "{{CLASS}}", page.value("compact", false) ? "compact" : "");
    replaceAll(html, "{{LEAD}}", lead);
    replaceAll(html, "{{BODY}}", body);
    return html;
}

} // namespace demo
