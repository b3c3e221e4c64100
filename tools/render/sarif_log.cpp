#include "tools/render/sarif_log.h"

#include <rapidjson/stringbuffer.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "report/file_uri.h"
#include "tools/check/check_rules.h"
#include "tools/render/utf8_json_writer.h"

namespace pmc_harness {
namespace {
// The writer of the log, with SARIF's members; every key and string goes in repaired to valid
// UTF-8, since file names may hold any bytes.
class SarifWriter : public Utf8JsonWriter {
 public:
  using Utf8JsonWriter::Utf8JsonWriter;

  void member(std::string_view key, std::string_view text) {
    Key(key);
    String(text);
  }
  void member(std::string_view key, std::size_t number) {
    Key(key);
    Uint64(number);
  }
  // {"text": TEXT} under `key`, SARIF's message and multiformat message string.
  void textMember(std::string_view key, std::string_view text) {
    Key(key);
    StartObject();
    member("text", text);
    EndObject();
  }
};

constexpr const char* baseId = "SRCROOT";

// A path of '/' separators, made absolute against the working directory and lexically normal:
// "." and empty segments dropped, ".." taking the segment before it away. Its root ("/", "C:/",
// "//server/") is kept as it stands; a folder keeps its final '/'.
std::string absolutePath(std::string path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  if (path.empty()) return path;
  const auto hasDrive = [](const std::string& text) {
    return text.size() >= 3 && text[1] == ':' && text[2] == '/' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  };
  if (path.front() != '/' && !hasDrive(path)) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return std::string();
    std::string prefix = current.generic_u8string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    path = prefix + path;
  }
  std::size_t rootLength = 1;
  if (hasDrive(path)) {
    rootLength = 3;
  } else if (path.compare(0, 2, "//") == 0) {
    rootLength = 2;
  }
  const bool folder = path.back() == '/';
  std::vector<std::string> segments;
  std::size_t start = rootLength;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string normal = path.substr(0, rootLength);
  for (std::size_t i = 0; i < segments.size(); ++i) normal += (i == 0 ? "" : "/") + segments[i];
  if (folder && !segments.empty()) normal += '/';
  return normal;
}

// The file URI of an absolute path: "file:///home/x", "file:///C:/x", "file://server/share/x".
// The paths here have '/' separators and may start with a drive or a share on any system.
std::string fileUri(const std::string& absolute) {
  return pmc_cfg_api::fileUriOfPath(absolute, true, pmc_cfg_api::UriColons::kept);
}

// Where the results' files are: relative to the base folder when they lie below it, else by
// their own file URIs.
class ArtifactPlace {
 public:
  explicit ArtifactPlace(const std::string& baseFolder) : base(absolutePath(baseFolder)) {
    if (!base.empty() && base.back() != '/') base += '/';
  }

  bool hasBase() const { return !base.empty(); }
  std::string baseUri() const { return fileUri(base); }

  void writeLocation(SarifWriter& writer, const std::string& file) const {
    const std::string path = absolutePath(file);
    writer.Key("artifactLocation");
    writer.StartObject();
    if (path.empty()) {
      writer.member("uri", pmc_cfg_api::percentEncodedPath(file, false));
    } else if (hasBase() && path.size() > base.size() && path.compare(0, base.size(), base) == 0) {
      writer.member("uri", pmc_cfg_api::percentEncodedPath(
                               std::string_view(path).substr(base.size()), false));
      writer.member("uriBaseId", baseId);
    } else {
      writer.member("uri", fileUri(path));
    }
    writer.EndObject();
  }

 private:
  std::string base;  // absolute, with '/' separators and a final '/'; empty for none
};

// The number of characters of `text`, as the columns count them: every byte but a UTF-8
// continuation byte starts one.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// Whether the fix of a problem of `rule` renames an element, whose end tag then changes too; the
// problem does not say where that end tag stands, so the log offers no fix for it.
bool renamesElement(const std::string& rule) { return rule == "PMC701" || rule == "PMC301"; }

void writeRules(SarifWriter& writer) {
  writer.Key("rules");
  writer.StartArray();
  for (std::size_t i = 0; i < checkRuleCount(); ++i) {
    const CheckRule& rule = checkRules()[i];
    writer.StartObject();
    writer.member("id", rule.code);
    writer.member("name", rule.name);
    writer.textMember("shortDescription", rule.summary);
    writer.textMember("fullDescription", rule.help);
    writer.textMember("help", rule.help);
    writer.Key("defaultConfiguration");
    writer.StartObject();
    writer.member("level", rule.error ? "error" : "warning");
    writer.EndObject();
    writer.EndObject();
  }
  writer.EndArray();
}

// The problem's line and column; a problem of the whole file stands at its first line, since
// code-scanning services show a result only at a line of its file.
void writeRegion(SarifWriter& writer, const CheckProblem& problem) {
  writer.Key("region");
  writer.StartObject();
  writer.member("startLine", problem.line != 0 ? problem.line : 1);
  if (problem.line != 0 && problem.column != 0) writer.member("startColumn", problem.column);
  writer.EndObject();
}

// The change that the problem's suggestion makes: the text it replaces, on its line from its
// column, deleted and the suggestion put in its place.
void writeFix(SarifWriter& writer, const CheckProblem& problem, const ArtifactPlace& place) {
  std::size_t endLine = problem.line;
  std::size_t endColumn = problem.column;
  for (std::size_t start = 0;;) {
    const std::size_t newline = problem.replaces.find('\n', start);
    if (newline == std::string::npos) {
      endColumn += characterCount(problem.replaces.substr(start));
      break;
    }
    ++endLine;
    endColumn = 1;
    start = newline + 1;
  }
  writer.Key("fixes");
  writer.StartArray();
  writer.StartObject();
  writer.textMember("description",
                    "Replace \"" + problem.replaces + "\" with \"" + problem.suggestion + "\".");
  writer.Key("artifactChanges");
  writer.StartArray();
  writer.StartObject();
  place.writeLocation(writer, problem.file);
  writer.Key("replacements");
  writer.StartArray();
  writer.StartObject();
  writer.Key("deletedRegion");
  writer.StartObject();
  writer.member("startLine", problem.line);
  writer.member("startColumn", problem.column);
  writer.member("endLine", endLine);
  writer.member("endColumn", endColumn);
  writer.EndObject();
  writer.textMember("insertedContent", problem.suggestion);
  writer.EndObject();
  writer.EndArray();
  writer.EndObject();
  writer.EndArray();
  writer.EndObject();
  writer.EndArray();
}

void writeResult(SarifWriter& writer, const CheckProblem& problem, const ArtifactPlace& place) {
  writer.StartObject();
  if (!problem.rule.empty()) {
    writer.member("ruleId", problem.rule);
    const CheckRule* rule = findCheckRule(problem.rule);
    if (rule != nullptr) writer.member("ruleIndex", static_cast<std::size_t>(rule - checkRules()));
  }
  writer.member("level", problem.error ? "error" : "warning");
  writer.textMember("message", problem.text);
  if (!problem.file.empty()) {
    writer.Key("locations");
    writer.StartArray();
    writer.StartObject();
    writer.Key("physicalLocation");
    writer.StartObject();
    place.writeLocation(writer, problem.file);
    writeRegion(writer, problem);
    writer.EndObject();
    writer.EndObject();
    writer.EndArray();
    const bool fixable = problem.line != 0 && problem.column != 0 && !problem.suggestion.empty() &&
                         !problem.replaces.empty() && !renamesElement(problem.rule);
    if (fixable) writeFix(writer, problem, place);
  }
  writer.EndObject();
}
}  // namespace

std::string sarifLog(const CheckReport& report, const std::string& baseFolder) {
  const ArtifactPlace place(baseFolder);
  bool ran = true;
  const auto checkRan = [&](const std::vector<CheckProblem>& problems) {
    for (const CheckProblem& problem : problems) ran = ran && problem.rule != checkUnavailableRule;
  };
  checkRan(report.problems);
  for (const CheckedSource& source : report.sources) checkRan(source.problems);

  rapidjson::StringBuffer buffer;
  SarifWriter writer(buffer);
  writer.StartObject();
  writer.member("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
  writer.member("version", "2.1.0");
  writer.Key("runs");
  writer.StartArray();
  writer.StartObject();

  writer.Key("tool");
  writer.StartObject();
  writer.Key("driver");
  writer.StartObject();
  writer.member("name", "pmc-host");
  writer.member("version", PMC_CFG_API_VERSION_TEXT);
  writeRules(writer);
  writer.EndObject();
  writer.EndObject();

  writer.Key("invocations");
  writer.StartArray();
  writer.StartObject();
  writer.Key("executionSuccessful");
  writer.Bool(ran);
  writer.EndObject();
  writer.EndArray();

  if (place.hasBase()) {
    writer.Key("originalUriBaseIds");
    writer.StartObject();
    writer.Key(baseId);
    writer.StartObject();
    writer.member("uri", place.baseUri());
    writer.EndObject();
    writer.EndObject();
  }
  // The columns count characters, each a Unicode code point.
  writer.member("columnKind", "unicodeCodePoints");

  writer.Key("results");
  writer.StartArray();
  for (const CheckProblem& problem : report.problems) writeResult(writer, problem, place);
  for (const CheckedSource& source : report.sources) {
    for (const CheckProblem& problem : source.problems) writeResult(writer, problem, place);
  }
  writer.EndArray();

  writer.EndObject();
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}
}  // namespace pmc_harness
