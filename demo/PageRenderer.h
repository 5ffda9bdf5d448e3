#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace demo {

// Fills the page template with a page description: "title", optional "lead" and
// "compact", "sections" (each with "heading", "text", "list", "table" of "columns" and
// "rows") and "cards" (each with "title" and "text").
std::string renderPage(const std::string &pageTemplate, const nlohmann::json &page);

std::string escapeHtml(const std::string &text);

} // namespace demo
