// Loading a register-set file of 1 to 8 MB whose every register is malformed: opening it and
// reading its register sets, which reports what it leaves out. The rate (bytes per second) must
// stay flat over the sizes: the work grows with the file, not with its square. Beside it, its
// floor: reading and parsing the same file with pugixml directly and visiting every register.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "host/reg_set.h"
#include "host/xml_parser.h"
#include "support/temp_dir.h"

namespace pmc_bench {
namespace {
// A file of at least `megabytes` MB: one register set of registers, one a line, each with a value
// that is no number. Removed with the object.
class MalformedFile {
 public:
  explicit MalformedFile(int megabytes) {
    const std::size_t wanted = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    std::string text = "<trace_source name=\"pmc\">\n<register_set name=\"PMC_MMIO\">\n";
    for (int index = 0; text.size() < wanted; ++index) {
      text += "  <register name=\"R" + std::to_string(index) + "\" value=\"0x1G\"/>\n";
      ++entries;
    }
    text += "</register_set>\n</trace_source>\n";
    filePath = directory.write("malformed.xml", text);
    bytes = static_cast<std::int64_t>(text.size());
  }

  const std::string& path() const { return filePath; }
  std::int64_t size() const { return bytes; }
  int entryCount() const { return entries; }

 private:
  pmc_test::TempDir directory{"pmc_bench_xml_"};
  std::string filePath;
  std::int64_t bytes = 0;
  int entries = 0;
};

// The file of `megabytes` MB, made on first use and kept until the process ends.
const MalformedFile& getMalformedFile(int megabytes) {
  static std::map<int, std::unique_ptr<MalformedFile>> files;
  std::unique_ptr<MalformedFile>& file = files[megabytes];
  if (!file) file = std::make_unique<MalformedFile>(megabytes);
  return *file;
}

// Sends stderr to the null device while it lives, so that the reports of the left-out entries
// do not flood the terminal (or slow the loop down by the terminal's speed).
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
#if defined(_WIN32)
    saved = _dup(2);
    const int sink = _open("NUL", _O_WRONLY);
    if (sink >= 0) {
      _dup2(sink, 2);
      _close(sink);
    }
#else
    saved = dup(2);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink >= 0) {
      dup2(sink, 2);
      close(sink);
    }
#endif
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved < 0) return;
#if defined(_WIN32)
    _dup2(saved, 2);
    _close(saved);
#else
    dup2(saved, 2);
    close(saved);
#endif
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved = -1;
};

// Answers how many sets were read: 1 for these files.
std::size_t load(const std::string& path) {
  qel::XmlParser parser;
  if (!parser.Open(path)) return 0;
  return qel::RegSet::getRegSets(parser.top_node(), nullptr).size();
}

// Answers how many registers the file holds.
int floorLoad(const std::string& path) {
  pugi::xml_document document;
  if (!document.load_file(path.c_str())) return 0;
  int registers = 0;
  for (const pugi::xml_node set : document.document_element().children("register_set")) {
    for (const pugi::xml_node reg : set.children("register")) {
      registers += reg.attribute("value").empty() ? 0 : 1;
    }
  }
  return registers;
}

void benchXmlLoad(benchmark::State& state) {
  const MalformedFile& file = getMalformedFile(static_cast<int>(state.range(0)));
  const QuietStderr quiet;
  if (load(file.path()) != 1) {
    state.SkipWithError("the file does not load");
    return;
  }
  state.counters["entries"] = file.entryCount();
  for (auto _ : state) {
    std::size_t sets = load(file.path());
    benchmark::DoNotOptimize(sets);
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}

void benchXmlLoadFloor(benchmark::State& state) {
  const MalformedFile& file = getMalformedFile(static_cast<int>(state.range(0)));
  if (floorLoad(file.path()) != file.entryCount()) {
    state.SkipWithError("the floor cannot read the file");
    return;
  }
  state.counters["entries"] = file.entryCount();
  for (auto _ : state) {
    int registers = floorLoad(file.path());
    benchmark::DoNotOptimize(registers);
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}

void fileSizes(benchmark::internal::Benchmark* bench) {
  for (const int megabytes : {1, 2, 4, 8}) bench->Arg(megabytes);
  bench->Unit(benchmark::kMillisecond);
}
}  // namespace

BENCHMARK(benchXmlLoad)->Name("xmlLoad/malformed")->Apply(fileSizes);
BENCHMARK(benchXmlLoadFloor)->Name("floor/xmlLoad/malformed")->Apply(fileSizes);
}  // namespace pmc_bench
