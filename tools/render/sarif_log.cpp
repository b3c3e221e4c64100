#include "tools/render/sarif_log.h"

#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "pmc_cfg_api/version.h"
#include "report/file_uri.h"
#include "report/positions.h"
#include "tools/check/check_rules.h"
#include "tools/render/utf8_json_writer.h"
#include "util/host_path.h"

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

// A path of '/' separators in UTF-8 (the harness's narrow paths converted, utf8OfPath), made
// absolute against the working directory and lexically normal by std::filesystem's rules: "."
// and empty segments dropped, ".." taking the segment before it away. Its root ("/", "C:/",
// "//server/") is kept as it stands on every system, since a report may name another system's
// files; a folder keeps its final '/'. Empty when the working directory cannot be had.
std::string absolutePath(const std::string& narrow) {
  std::string path = pmc_cfg_api::utf8OfPath(narrow);
  for (char& c : path) c = c == '\\' ? '/' : c;
  if (path.empty()) return path;
  const auto rootLength = [](const std::string& text) -> std::size_t {
    const bool drive = text.size() >= 3 && text[1] == ':' && text[2] == '/' &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (drive) return 3;
    if (text.compare(0, 2, "//") == 0) return 2;
    return text.front() == '/' ? 1 : 0;
  };
  try {
    std::size_t root = rootLength(path);
    if (root == 0) {
      std::error_code error;
      path = std::filesystem::absolute(std::filesystem::u8path(path), error).generic_u8string();
      if (error || path.empty() || (root = rootLength(path)) == 0) return std::string();
    }
    // Below its root the path is normalised as one of this system's would be.
    const std::filesystem::path below =
        (std::filesystem::path("/") / std::filesystem::u8path(path.substr(root)))
            .lexically_normal();
    return path.substr(0, root) + below.generic_u8string().substr(1);
  } catch (const std::exception&) {
    return std::string();  // a text that is no path of this system
  }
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
      writer.member("uri", pmc_cfg_api::percentEncodedPath(pmc_cfg_api::utf8OfPath(file), false));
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
    writer.member("level", pmc_cfg_api::levelName(rule.level));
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

// The region of an edit's range, which the fix deletes.
void writeDeletedRegion(SarifWriter& writer, const pmc_cfg_api::Range& range) {
  writer.Key("deletedRegion");
  writer.StartObject();
  writer.member("startLine", range.start.line);
  writer.member("startColumn", range.start.column);
  writer.member("endLine", range.end.line);
  writer.member("endColumn", range.end.column);
  writer.EndObject();
}

// The edits that put the problem's suggestion in place, as one fix of its file: the text of
// each edit's region deleted and the edit's text put in its place.
void writeFix(SarifWriter& writer, const CheckProblem& problem, const ArtifactPlace& place) {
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
  for (const pmc_cfg_api::Edit& edit : problem.fix) {
    writer.StartObject();
    writeDeletedRegion(writer, edit.range);
    writer.textMember("insertedContent", edit.text);
    writer.EndObject();
  }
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
  writer.member("level", pmc_cfg_api::levelName(problem.level));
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
    const bool placed =
        std::all_of(problem.fix.begin(), problem.fix.end(), [](const pmc_cfg_api::Edit& edit) {
          return edit.range.start.line != 0 && edit.range.end.line != 0;
        });
    const bool fixable = problem.line != 0 && problem.column != 0 && !problem.suggestion.empty() &&
                         !problem.replaces.empty() && !problem.fix.empty() && placed &&
                         isCounted(problem);
    if (fixable) writeFix(writer, problem, place);
  }
  if (problem.suppressed) {
    writer.Key("suppressions");
    writer.StartArray();
    writer.StartObject();
    writer.member("kind", "inSource");
    if (!problem.justification.empty()) writer.member("justification", problem.justification);
    writer.EndObject();
    writer.EndArray();
  }
  writer.EndObject();
}

// One notification per fix that check --fix made, at the place of the problem it fixed.
void writeFixNotifications(SarifWriter& writer, const std::vector<AppliedFix>& fixed,
                           const ArtifactPlace& place) {
  if (fixed.empty()) return;
  writer.Key("toolExecutionNotifications");
  writer.StartArray();
  for (const AppliedFix& fix : fixed) {
    writer.StartObject();
    writer.member("level", "note");
    writer.textMember("message", "fixed: \"" + fix.from + "\" -> \"" + fix.to + "\"");
    if (!fix.rule.empty()) {
      writer.Key("descriptor");
      writer.StartObject();
      writer.member("id", fix.rule);
      writer.EndObject();
    }
    if (!fix.file.empty()) {
      CheckProblem at;
      at.file = fix.file;
      at.line = fix.line;
      at.column = fix.column;
      writer.Key("locations");
      writer.StartArray();
      writer.StartObject();
      writer.Key("physicalLocation");
      writer.StartObject();
      place.writeLocation(writer, fix.file);
      writeRegion(writer, at);
      writer.EndObject();
      writer.EndObject();
      writer.EndArray();
    }
    writer.EndObject();
  }
  writer.EndArray();
}
}  // namespace

std::string sarifLog(const CheckReport& report, const std::string& baseFolder) {
  return sarifLog(report, baseFolder, {});
}

std::string sarifLog(const CheckReport& report, const std::string& baseFolder,
                     const std::vector<AppliedFix>& fixed) {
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
  writeFixNotifications(writer, fixed, place);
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
