#ifndef PMC_CFG_API_ENTRY_POINTS_H_
#define PMC_CFG_API_ENTRY_POINTS_H_

#include <string>
#include <utility>
#include <vector>

#include "pmc_cfg_api/export.h"
#include "pmc_cfg_api/trace_source_config_api.h"

namespace qel {
class ISequencerApi;
}

// The seven functions the host finds by their plain names, and three optional ones. Host and
// plug-in share one C++ runtime, so standard strings and vectors cross the boundary. Only
// `initSourceConfigApi`, `deleteSourceConfigApi` and the two checks accept a null object.
// No exception leaves them: a failure inside, a failed allocation or an exception thrown by a
// host object or sink included, writes one error line and gives the call's failure answer (said
// at each), and the object stays usable. Calls and the call-backs of sinks follow the rules of
// TraceSourceConfigApi (trace_source_config_api.h); every line an entry point writes while it
// holds an object is written inside that object's call, so a sink may delete the object there.
extern "C" {
// `args`: element 0 the configuration directory (empty: collateral mode), element 1 the
// top-level file; missing elements read as empty texts. Answers null only when the object cannot
// be made (memory ran out).
PMC_CFG_API_EXPORT pmc_cfg_api::TraceSourceConfigApi* createSourceConfigApi(
    std::vector<std::string> args);
// Stores `dependency` as the host API object when `dependencyType` contains "qel::ZephalonApi"
// (null when it is not one).
PMC_CFG_API_EXPORT void setupSourceConfigApiDependency(pmc_cfg_api::TraceSourceConfigApi* api,
                                                       qel::ISequencerApi* dependency,
                                                       const std::string& dependencyType);
// Installs the process-wide notification sink (null too).
PMC_CFG_API_EXPORT void setSourceConfigApiFuncPtr(void (*fn)(std::string));
// False when initialisation fails; an initialisation cut short by a failure holds no sources.
PMC_CFG_API_EXPORT bool initSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api);
// `nameOut` stays as it was when the name cannot be copied.
PMC_CFG_API_EXPORT void getSourceConfigApiName(pmc_cfg_api::TraceSourceConfigApi* api,
                                               std::string& nameOut);
// Always answers 0; the outcome is in `response`: on a failure, "ERROR: call failed ", or empty
// text when even that cannot be stored.
PMC_CFG_API_EXPORT int getSourceConfigApiResponse(pmc_cfg_api::TraceSourceConfigApi* api,
                                                  const std::string& request,
                                                  std::string& response);
PMC_CFG_API_EXPORT void deleteSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api);

// Beside the seven, for a host that offers its users a check of their configuration files (a
// host may do without it). Reads the object's files as initialisation would find them, through
// the same lookup and with the same host API object, each file once, and builds nothing: every
// source is read, even past one that fails, every file past its first problem, and every problem
// is reported with the file, line and column where it stands. The object itself is left as it
// was (its sources and state stay). `report` receives one compact JSON text, valid UTF-8 (bytes
// of the files that are not are written as U+FFFD; a PATH is the path's text in UTF-8, on
// Windows converted from the ANSI code page of narrow paths):
//   {"file":PATH|null,"sources":[S,...],"problems":[P,...]}
// one S per "trace_source" element of the top-level file, in order,
//   {"name":TEXT,"file":PATH|null,"mode":"register"|"script"|null,
//    "registers":[{"set":TEXT,"name":TEXT,"fields":[TEXT,...]},...],"script":PATH|null,
//    "problems":[P,...]}
// and a problem P
//   {"level":"error"|"warning","file":PATH|null,"line":N|null,"column":N|null,"text":TEXT}
// (line and column from 1, the column in characters, null when unknown) followed, where they
// apply, by "lookup":NAME, the name the collateral lookup found no file of; "suggestion":NAME,
// the one name that the text's "did you mean" offers, with "replaces":TEXT, the text of the file
// it would replace; "stops":true, on the error at which the source's initialisation (or, among
// the outer problems, the whole initialisation) stops; "range":R, what the problem concerns,
// where it has a line; and "fix":[E,...], the edits that put the suggestion in place, where the
// check is sure of them (one, or two for an element's new name: its start and its end tag). A
// range R is {"start":L,"end":L}, from the first byte to the one after the last, a place L
// {"line":N,"column":N,"offset":N} (line and column from 1, the column in characters, a byte
// order mark not counted; the offset in bytes from 0 in the file); an edit E is
// {"range":R,"text":TEXT}, whose range's bytes become TEXT. "elementPath":PATH names the
// element the problem is of by its path in the file, names and places rather than lines
// (trace_source/register_set[@name='PMC_MMIO']/register[@name='PMC_CFG']); "suppressed":true
// marks a problem that an inline suppression of its file covers, with "justification":TEXT, the
// reason it gives, where it gives one.
// An error means that initialisation fails or a source would produce nothing; a warning, that it
// succeeds although the file almost certainly says something else than was meant. The outer
// "problems" are those of the top-level file, and the counts of the problems left out: per file
// at most 100 of one kind are listed. Answers true when no error was found, and false for a null
// object or a check that failed (leaving `report` alone).
PMC_CFG_API_EXPORT bool checkSourceConfigApi(pmc_cfg_api::TraceSourceConfigApi* api,
                                             std::string& report);

// Beside the check, for a host that checks what an editor holds open before it is saved (a host
// may do without it, and a plug-in older than this function lacks it): the check of
// checkSourceConfigApi, with the same report and answers, but a file whose path names the same
// file as the path of one of `texts` (pairs of a path and a text; compared once both are made
// canonical, so that two spellings of one file match) is read as that text instead of its bytes;
// of two pairs for one file the later wins. Every other file is read from disk, and the lookup
// still finds files on disk only. Without texts it is checkSourceConfigApi.
PMC_CFG_API_EXPORT bool checkSourceConfigApiTexts(
    pmc_cfg_api::TraceSourceConfigApi* api,
    const std::vector<std::pair<std::string, std::string>>& texts, std::string& report);

// Also beside the seven, for a host that wants to know which plug-in it loaded (a host may do
// without it, and a plug-in older than this function lacks it). Plain C on purpose: it passes
// no C++ object, so any host can call it before it trusts the rest of the interface. Stores the
// version's numbers in each out parameter that is not null and answers the version as text
// ("1.0.0"), in static storage that lives as long as the library is loaded. Needs no object,
// writes no log line, and cannot fail. Major, minor and patch are those of version.h; the
// binary interface stays the same while the major number does.
PMC_CFG_API_EXPORT const char* getSourceConfigApiVersion(int* major, int* minor, int* patch);
}

// The entry points' types, for a host that resolves them at run time.
namespace pmc_cfg_api {
using CreateSourceConfigApiFn = TraceSourceConfigApi* (*)(std::vector<std::string>);
using SetupSourceConfigApiDependencyFn = void (*)(TraceSourceConfigApi*, qel::ISequencerApi*,
                                                  const std::string&);
using SetSourceConfigApiFuncPtrFn = void (*)(void (*)(std::string));
using InitSourceConfigApiFn = bool (*)(TraceSourceConfigApi*);
using GetSourceConfigApiNameFn = void (*)(TraceSourceConfigApi*, std::string&);
using GetSourceConfigApiResponseFn = int (*)(TraceSourceConfigApi*, const std::string&,
                                             std::string&);
using DeleteSourceConfigApiFn = void (*)(TraceSourceConfigApi*);
using CheckSourceConfigApiFn = bool (*)(TraceSourceConfigApi*, std::string&);
using CheckSourceConfigApiTextsFn = bool (*)(
    TraceSourceConfigApi*, const std::vector<std::pair<std::string, std::string>>&, std::string&);
using GetSourceConfigApiVersionFn = const char* (*)(int*, int*, int*);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_ENTRY_POINTS_H_
