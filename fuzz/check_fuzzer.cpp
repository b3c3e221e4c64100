// Arbitrary configuration files checked with checkSourceConfigApi and initialised over. The input
// holds up to four files, split at each "<!--next file-->" (the fourth keeps any further one),
// written as fuzz_check_0.xml to fuzz_check_3.xml beside the bundled examples. Two top-level
// files are read: the first file itself, and a fixed list of the files after it as sources
// "pmc", "pmc_2" and "pmc_3" (of the first file as source "pmc" when it stands alone).
//
// The report must be strict JSON, valid UTF-8 and laid out as entry_points.h says; the check
// answers true exactly when it reports no error; a clean check means that initialisation
// succeeds, and a failed initialisation means that the check reported an error. A check depends
// on the files alone: it answers the same on the object before and after its initialisation, and
// leaves the object's state as it was.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pmc_cfg_api/entry_points.h"
#include "support/source_xml.h"

namespace {
using pmc_fuzz::require;

constexpr std::size_t maxFiles = 4;
const std::string fileSeparator = "<!--next file-->";

std::string partFile(std::size_t part) { return "fuzz_check_" + std::to_string(part) + ".xml"; }

// The top-level file that lists the sources' files of an input of `parts` files.
std::string listFile(std::size_t parts) {
  return "fuzz_check_list_" + std::to_string(parts) + ".xml";
}

bool writeListFiles() {
  bool written = true;
  for (std::size_t parts = 1; parts <= maxFiles; ++parts) {
    std::vector<pmc_test::ListedSource> sources;
    if (parts == 1) sources.push_back({"pmc", partFile(0)});
    for (std::size_t part = 1; part < parts; ++part) {
      sources.push_back({part == 1 ? "pmc" : "pmc_" + std::to_string(part), partFile(part)});
    }
    written = pmc_fuzz::host().write(listFile(parts), pmc_test::topLevelXml(sources)) && written;
  }
  return written;
}

std::vector<std::string> splitFiles(const std::string& input) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < maxFiles) {
    const std::size_t end = input.find(fileSeparator, start);
    if (end == std::string::npos) break;
    parts.push_back(input.substr(start, end - start));
    start = end + fileSeparator.size();
  }
  parts.push_back(input.substr(start));
  return parts;
}

// Whether `text` is UTF-8 throughout: no stray continuation byte, no truncated or overlong
// sequence, no surrogate, nothing above U+10FFFF.
bool isUtf8(const std::string& text) {
  // The lead byte's pattern (under its mask), the sequence's length and the smallest code point
  // that needs that length.
  struct Sequence {
    unsigned char mask;
    unsigned char pattern;
    std::size_t length;
    char32_t smallest;
  };
  static const Sequence sequences[] = {
      {0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const Sequence* sequence = nullptr;
    for (const Sequence& candidate : sequences) {
      if ((lead & candidate.mask) == candidate.pattern) sequence = &candidate;
    }
    if (sequence == nullptr || text.size() - at < sequence->length) return false;
    char32_t codePoint = lead & static_cast<unsigned char>(~sequence->mask);
    for (std::size_t next = 1; next < sequence->length; ++next) {
      const auto byte = static_cast<unsigned char>(text[at + next]);
      if ((byte & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (codePoint < sequence->smallest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    at += sequence->length;
  }
  return true;
}

// Whether `object` has exactly the members `keys`, in that order.
bool hasMembers(const rapidjson::Value& object, const std::vector<const char*>& keys) {
  if (!object.IsObject() || object.MemberCount() != keys.size()) return false;
  std::size_t position = 0;
  for (const auto& member : object.GetObject()) {
    if (std::string(member.name.GetString(), member.name.GetStringLength()) != keys[position++]) {
      return false;
    }
  }
  return true;
}

bool isText(const rapidjson::Value& value) { return value.IsString(); }
// A path, or null; a path is never empty.
bool isPathOrNull(const rapidjson::Value& value) {
  return value.IsNull() || (value.IsString() && value.GetStringLength() > 0);
}
bool isOneOf(const rapidjson::Value& value, const std::vector<std::string>& texts) {
  if (!value.IsString()) return false;
  const std::string text(value.GetString(), value.GetStringLength());
  for (const std::string& allowed : texts) {
    if (text == allowed) return true;
  }
  return false;
}

// Whether `range` is {"start":PLACE,"end":PLACE}, a PLACE {"line","column","offset"} from 1, 1
// and 0, its end not before its start.
bool isRange(const rapidjson::Value& range) {
  if (!hasMembers(range, {"start", "end"})) return false;
  for (const char* key : {"start", "end"}) {
    const rapidjson::Value& place = range[key];
    if (!hasMembers(place, {"line", "column", "offset"}) || !place["line"].IsUint64() ||
        !place["column"].IsUint64() || !place["offset"].IsUint64() ||
        place["line"].GetUint64() == 0 || place["column"].GetUint64() == 0) {
      return false;
    }
  }
  return range["start"]["offset"].GetUint64() <= range["end"]["offset"].GetUint64();
}

// Whether `fix` is a list of edits {"range","text"}, each putting `suggestion` in place, in the
// file's order and not overlapping.
bool isFix(const rapidjson::Value& fix, const rapidjson::Value& suggestion) {
  std::uint64_t after = 0;
  for (const rapidjson::Value& edit : fix.GetArray()) {
    if (!hasMembers(edit, {"range", "text"}) || !isRange(edit["range"]) ||
        edit["text"] != suggestion || edit["range"]["start"]["offset"].GetUint64() < after) {
      return false;
    }
    after = edit["range"]["end"]["offset"].GetUint64();
  }
  return !fix.Empty();
}

// Checks the problems of `holder` and answers how many are errors.
std::size_t readProblems(const rapidjson::Value& holder) {
  const rapidjson::Value& problems = holder["problems"];
  require(problems.IsArray(), "\"problems\" is an array");
  std::size_t errors = 0;
  for (const rapidjson::Value& problem : problems.GetArray()) {
    const auto has = [&](const char* key) { return problem.IsObject() && problem.HasMember(key); };
    const bool looked = has("lookup");
    std::vector<const char*> keys = {"level", "file", "line", "column", "text", "rule"};
    for (const char* optional : {"lookup", "suggestion", "replaces", "stops", "range", "fix",
                                 "fixSafety", "elementPath", "suppressed", "justification"}) {
      if (has(optional)) keys.push_back(optional);
    }
    require(hasMembers(problem, keys),
            "a problem has the members level, file, line, column, text, rule and perhaps lookup, "
            "suggestion with replaces, stops, range, fix, fixSafety, elementPath, suppressed and "
            "justification, in that order");
    require(!has("justification") || has("suppressed"), "only a suppressed problem has a reason");
    require(isOneOf(problem["level"], {"error", "warning", "note"}), "a problem's level");
    require(!has("fixSafety") || (has("fix") && problem["fixSafety"] == "unsafe"),
            "only a fix is marked, and only as unsafe");
    require(isPathOrNull(problem["file"]), "a problem's file is a path or null");
    const rapidjson::Value& line = problem["line"];
    require(line.IsNull() || (line.IsUint64() && line.GetUint64() > 0),
            "a problem's line counts from 1, or is null");
    const rapidjson::Value& column = problem["column"];
    require(line.IsNull() ? column.IsNull()
                          : column.IsNull() || (column.IsUint64() && column.GetUint64() > 0),
            "a problem's column counts from 1, or is null, and is null without a line");
    require(!has("suggestion") ||
                (isText(problem["suggestion"]) && problem["suggestion"].GetStringLength() > 0),
            "a problem's suggestion is a name");
    require(!has("stops") || problem["stops"].IsTrue(), "\"stops\" is true where it stands");
    require(
        !has("range") || (isRange(problem["range"]) && problem["range"]["start"]["line"] == line &&
                          problem["range"]["start"]["column"] == column),
        "a problem's range starts at its line and column");
    require(!has("fix") || (has("suggestion") && problem["fix"].IsArray() &&
                            isFix(problem["fix"], problem["suggestion"])),
            "a problem's fix is edits that put its suggestion in place");
    const rapidjson::Value& rule = problem["rule"];
    require(
        rule.IsString() && rule.GetStringLength() == 6 && std::string(rule.GetString(), 3) == "PMC",
        "a problem's rule is a code PMCnnn");
    require(isText(problem["text"]) && problem["text"].GetStringLength() > 0,
            "a problem says what it is");
    require(!looked || (isText(problem["lookup"]) && problem["lookup"].GetStringLength() > 0),
            "a problem's lookup names a file");
    errors += problem["level"] == "error";
  }
  return errors;
}

struct ReportSummary {
  std::size_t sources = 0;
  std::size_t errors = 0;
};

ReportSummary readReport(const std::string& report) {
  require(isUtf8(report), "the report is UTF-8");
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(report.data(), report.size());
  require(!document.HasParseError(), "the report is JSON");
  require(hasMembers(document, {"file", "sources", "problems"}),
          "the report has the members file, sources and problems");
  require(isPathOrNull(document["file"]), "the top-level file is a path or null");
  ReportSummary summary;
  summary.errors = readProblems(document);
  require(document["sources"].IsArray(), "\"sources\" is an array");
  for (const rapidjson::Value& source : document["sources"].GetArray()) {
    require(hasMembers(source, {"name", "file", "mode", "registers", "script", "problems"}),
            "a source has the members name, file, mode, registers, script and problems");
    require(isText(source["name"]), "a source's name is a text");
    require(isPathOrNull(source["file"]), "a source's file is a path or null");
    require(source["mode"].IsNull() || isOneOf(source["mode"], {"register", "script"}),
            "a source's mode");
    require(isPathOrNull(source["script"]), "a source's script is a path or null");
    require(source["registers"].IsArray(), "a source's registers are an array");
    for (const rapidjson::Value& entry : source["registers"].GetArray()) {
      require(hasMembers(entry, {"set", "name", "fields"}) && isText(entry["set"]) &&
                  isText(entry["name"]) && entry["fields"].IsArray(),
              "a register has a set, a name and fields");
      for (const rapidjson::Value& field : entry["fields"].GetArray()) {
        require(isText(field), "a field is a text");
      }
    }
    summary.errors += readProblems(source);
    ++summary.sources;
  }
  return summary;
}

std::size_t sourcesOf(const std::string& state) {
  rapidjson::Document document;
  document.Parse(state.data(), state.size());
  require(!document.HasParseError() && document.IsObject() && document.HasMember("sources") &&
              document["sources"].IsArray(),
          "the state is JSON with sources");
  return document["sources"].Size();
}

void checkTree(const std::string& topFile) {
  const pmc_fuzz::FailureContext context("top-level file", topFile);
  const pmc_fuzz::ApiPtr api = pmc_fuzz::makeApi(topFile);
  std::string report;
  const pmc_fuzz::FailureContext reported("report", report);
  const bool clean = checkSourceConfigApi(api.get(), report);
  const ReportSummary summary = readReport(report);
  require(clean == (summary.errors == 0), "the check answers true exactly when it finds no error");

  const bool initialized = initSourceConfigApi(api.get());
  require(!clean || initialized, "a clean check means that initialisation succeeds");
  require(initialized || summary.errors > 0, "a failed initialisation is reported as an error");

  const std::string state = api->getApiState();
  require(!initialized || sourcesOf(state) == summary.sources,
          "the report has a source for each source initialised");
  std::string again;
  require(checkSourceConfigApi(api.get(), again) == clean && again == report,
          "a check depends on the files alone");
  require(api->getApiState() == state, "a check leaves the object's state as it was");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    static const bool listed = writeListFiles();
    require(listed, "the lists of the sources' files are written");
    const std::vector<std::string> parts = splitFiles(pmc_fuzz::text(data, size));
    for (std::size_t part = 0; part < maxFiles; ++part) {
      // An earlier input's file must not stand in for one this input leaves out.
      require(part < parts.size() ? pmc_fuzz::host().write(partFile(part), parts[part])
                                  : pmc_fuzz::host().remove(partFile(part)),
              "the input's files are written");
    }
    checkTree(partFile(0));
    checkTree(listFile(parts.size()));
  } catch (...) {
    require(false, "nothing throws out of an entry point");
  }
  return 0;
}
