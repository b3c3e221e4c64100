#include "tools/render/diff_output.h"

#include "tools/host_sim/trace_kinds.h"
#include "tools/render/bitfield_text.h"
#include "tools/render/control_escape.h"
#include "tools/render/utf8_json_writer.h"

namespace pmc_harness {
namespace {
std::string describe(const StepChange& change) {
  if (change.wholeSource) return change.source + ": " + change.text;
  return change.source + ": " + kindName(change.kind) + ", " +
         combinationName(change.enabled, change.panelEnabled) + ": " + change.text;
}
}  // namespace

std::string diffText(const std::vector<StepChange>& changes) {
  std::string text;
  for (const StepChange& change : changes) text += escapeControls(describe(change)) + '\n';
  if (changes.empty()) return "no change in what the steps write\n";
  return text + std::to_string(changes.size()) + (changes.size() == 1 ? " change\n" : " changes\n");
}

std::string diffGcc(const std::vector<StepChange>& changes) {
  std::string text;
  for (const StepChange& change : changes) {
    std::string place = change.file;
    if (change.line != 0) {
      place += ":" + std::to_string(change.line) + ":" + std::to_string(change.column);
    }
    text += escapeControls(place) + ": note: " + escapeControls(describe(change)) + " [diff]\n";
  }
  return text;
}

std::string diffJson(const std::vector<StepChange>& changes) {
  rapidjson::StringBuffer buffer;
  Utf8JsonWriter json(buffer);
  json.StartObject();
  json.Key("same");
  json.Bool(changes.empty());
  json.Key("changes");
  json.StartArray();
  for (const StepChange& change : changes) {
    json.StartObject();
    json.Key("source");
    json.String(change.source);
    if (!change.wholeSource) {
      json.Key("kind");
      json.Int(change.kind);
      json.Key("title");
      json.String(traceKindTitle(change.kind));
      json.Key("enabled");
      json.Bool(change.enabled);
      json.Key("panelEnabled");
      json.Bool(change.panelEnabled);
    }
    json.Key("text");
    json.String(change.text);
    json.Key("file");
    json.String(change.file);
    json.Key("line");
    json.Uint64(change.line);
    json.Key("column");
    json.Uint64(change.column);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}
}  // namespace pmc_harness
