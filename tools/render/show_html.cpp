#include "tools/render/show_html.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tools/host_sim/trace_kinds.h"
#include "tools/render/bitfield_text.h"
#include "util/utf8_text.h"

namespace pmc_harness {
namespace {
// Text for HTML content and attribute values: valid UTF-8, the markup characters as entities,
// control characters but for newline and tab dropped, since HTML has no way to carry them.
std::string escapeHtml(const std::string& raw) {
  const std::string text = pmc_cfg_api::repairUtf8(raw);
  std::string escaped;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        if (byte < 0x20 && c != '\n' && c != '\t') break;
        if (byte == 0x7F) break;
        escaped += c;
    }
  }
  return escaped;
}

std::string hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

constexpr int cellWidth = 22;
constexpr int left = 8;

// The SVG picture of one write: the bit numbers, a row of 32 cells, the fields' spans and names.
void writeSvg(std::ostringstream& html, const RegisterWrite& write) {
  const std::uint32_t after = write.after();
  const std::uint32_t changed = write.changed();
  const int height = 60 + 18 * static_cast<int>(write.fields.size());
  const int width = left * 2 + cellWidth * 32;
  html << "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" << width
       << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\"><title>"
       << escapeHtml(write.name) << ' ' << hex(after, 8) << "</title>";
  for (int bit = 31; bit >= 0; --bit) {
    const int x = left + (31 - bit) * cellWidth;
    const bool isChanged = ((changed >> bit) & 1u) != 0;
    html << "<text class=\"bitno\" x=\"" << x + cellWidth / 2 << "\" y=\"12\">" << bit << "</text>";
    html << "<rect class=\"bit" << (isChanged ? " changed" : "") << "\" data-bit=\"" << bit
         << "\" x=\"" << x << "\" y=\"18\" width=\"" << cellWidth << "\" height=\"24\"/>";
    html << "<text class=\"value" << (isChanged ? " changed" : "") << "\" x=\"" << x + cellWidth / 2
         << "\" y=\"35\">" << ((after >> bit) & 1u) << "</text>";
  }
  int row = 0;
  for (const FieldWrite& field : write.fields) {
    if (field.lsb >= 32 || field.width == 0) continue;
    const unsigned int msb = static_cast<unsigned int>(
        std::min<std::uint64_t>(31, std::uint64_t{field.lsb} + field.width - 1));
    const int x0 = left + static_cast<int>(31 - msb) * cellWidth;
    const int x1 = left + static_cast<int>(32 - field.lsb) * cellWidth;
    const int y = 56 + 18 * row++;
    html << "<g class=\"field\" data-field=\"" << escapeHtml(field.name) << "\"><path d=\"M" << x0
         << ' ' << y - 8 << " V" << y << " H" << x1 << " V" << y - 8 << "\"/>";
    const bool fromLeft = x0 < width - 260;
    html << "<text class=\"" << (fromLeft ? "start" : "end") << "\" x=\""
         << (fromLeft ? x1 + 4 : x0 - 4) << "\" y=\"" << y + 2 << "\">"
         << escapeHtml(fieldSpan(field)) << ' ' << escapeHtml(fieldChange(field, after))
         << "</text></g>";
  }
  html << "</svg>\n";
}

constexpr const char* style =
    R"(body{font-family:sans-serif;margin:1.5em;color:#111;background:#fff}
h1{font-size:1.4em}h2{font-size:1.2em;border-bottom:1px solid #999}h3{font-size:1em}
.write{margin:.5em 0 1em 1em;break-inside:avoid}.task{margin-left:1em}
code,pre{font-family:monospace}pre{background:#f4f4f4;padding:.5em;white-space:pre-wrap}
svg text{font-family:monospace;font-size:11px;text-anchor:middle}
svg .field text{font-size:12px}svg .field text.start{text-anchor:start}
svg .field text.end{text-anchor:end}svg .field path{fill:none;stroke:#333}
svg rect.bit{fill:#fff;stroke:#555}svg rect.bit.changed{fill:#ffd54f}
svg text.value.changed{font-weight:bold}
.legend span{background:#ffd54f;border:1px solid #555;padding:0 .3em}
@media print{body{margin:0}section.step{break-inside:avoid-page}
svg rect.bit.changed{fill:#ffd54f;print-color-adjust:exact;-webkit-print-color-adjust:exact}})";
}  // namespace

std::string showHtml(const TreeWrites& writes) {
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>What each trace step writes: " << escapeHtml(writes.topFile) << "</title>\n"
       << "<style>\n"
       << style << "\n</style>\n</head>\n<body>\n"
       << "<h1>What each trace step writes</h1>\n<p>Top-level file <code>"
       << escapeHtml(writes.topFile)
       << "</code>. <span class=\"legend\"><span>changed</span> marks the bits a step "
          "changes.</span></p>\n";
  std::string currentSource;
  bool open = false;
  for (const StepWrites& step : writes.steps) {
    if (!open || step.source != currentSource) {
      if (open) html << "</section>\n";
      html << "<section class=\"source\" data-source=\"" << escapeHtml(step.source)
           << "\">\n<h2>Source " << escapeHtml(step.source) << "</h2>\n";
      currentSource = step.source;
      open = true;
    }
    html << "<section class=\"step\" data-kind=\"" << step.kind << "\">\n<h3>"
         << kindName(step.kind) << " (kind " << step.kind << ", " << traceKindTitle(step.kind)
         << "), enabled=" << step.enabled << " panelEnabled=" << step.panelEnabled;
    if (!step.description.empty()) html << ": " << escapeHtml(step.description);
    html << "</h3>\n";
    if (step.tasks.empty()) html << "<p class=\"task\">No tasks.</p>\n";
    for (const StepTask& task : step.tasks) {
      html << "<div class=\"task\">\n<p><b>" << escapeHtml(task.name) << "</b>";
      if (!task.description.empty()) html << ": " << escapeHtml(task.description);
      if (!task.valid) html << " (not valid: the target refuses it)";
      html << "</p>\n";
      for (const RegisterWrite& write : task.writes) {
        html << "<div class=\"write\" data-register=\"" << escapeHtml(write.name)
             << "\">\n<p><code>" << escapeHtml(write.name) << "</code> @" << hex(write.offset, 2)
             << " = " << hex(write.value, 8) << " (before " << hex(write.before, 8) << ", mask "
             << hex(write.mask, 8) << ")</p>\n";
        writeSvg(html, write);
        html << "</div>\n";
      }
      if (task.kind == StepTask::Kind::Script) {
        html << "<p>Calls <code>" << escapeHtml(task.function) << "</code>:</p>\n";
      }
      if (!task.script.empty()) html << "<pre>" << escapeHtml(task.script) << "</pre>\n";
      html << "</div>\n";
    }
    html << "</section>\n";
  }
  if (open) html << "</section>\n";
  html << "</body>\n</html>\n";
  return html.str();
}
}  // namespace pmc_harness
