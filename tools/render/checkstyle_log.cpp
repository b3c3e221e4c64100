#include "tools/render/checkstyle_log.h"

#include <pugixml.hpp>
#include <sstream>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "util/utf8_text.h"

namespace pmc_harness {
namespace {
// `text` as XML 1.0 may hold it: valid UTF-8 without the characters it forbids (the controls
// but tab, newline and carriage return; U+FFFE and U+FFFF).
std::string xmlText(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  const std::string valid = pmc_cfg_api::repairUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else if (byte == 0xEF && valid.compare(i, 3, "\xEF\xBF\xBE") == 0) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else if (byte == 0xEF && valid.compare(i, 3, "\xEF\xBF\xBF") == 0) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += valid[i];
    }
  }
  return out;
}

void setText(pugi::xml_node node, const char* name, const std::string& text) {
  node.append_attribute(name).set_value(xmlText(text).c_str());
}

void addError(pugi::xml_node file, const CheckProblem& problem) {
  pugi::xml_node error = file.append_child("error");
  error.append_attribute("line").set_value(
      static_cast<unsigned long long>(problem.line != 0 ? problem.line : 1));
  if (problem.line != 0 && problem.column != 0) {
    error.append_attribute("column").set_value(static_cast<unsigned long long>(problem.column));
  }
  error.append_attribute("severity")
      .set_value(problem.isError()                                  ? "error"
                 : problem.level == pmc_cfg_api::RuleLevel::warning ? "warning"
                                                                    : "info");
  setText(error, "message", problem.text);
  setText(error, "source", problem.rule.empty() ? std::string("pmc") : "pmc." + problem.rule);
}
}  // namespace

std::string checkstyleLog(const CheckReport& report, const PathPrinter& printedPath) {
  std::vector<const CheckProblem*> problems;
  const auto add = [&](const std::vector<CheckProblem>& of) {
    for (const CheckProblem& problem : of) {
      if (isCounted(problem)) problems.push_back(&problem);
    }
  };
  add(report.problems);
  for (const CheckedSource& source : report.sources) add(source.problems);
  // The files in the order of their first problem, each with its problems in the report's order.
  std::vector<std::string> files;
  std::vector<std::vector<const CheckProblem*>> problemsOf;
  for (const CheckProblem* problem : problems) {
    const std::string name = problem->file.empty() ? std::string() : printedPath(problem->file);
    std::size_t at = 0;
    while (at < files.size() && files[at] != name) ++at;
    if (at == files.size()) {
      files.push_back(name);
      problemsOf.emplace_back();
    }
    problemsOf[at].push_back(problem);
  }

  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = document.append_child("checkstyle");
  root.append_attribute("version").set_value(PMC_CFG_API_VERSION_TEXT);
  for (std::size_t i = 0; i < files.size(); ++i) {
    pugi::xml_node file = root.append_child("file");
    setText(file, "name", files[i]);
    for (const CheckProblem* problem : problemsOf[i]) addError(file, *problem);
  }
  std::ostringstream text;
  document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
  return text.str();
}
}  // namespace pmc_harness
