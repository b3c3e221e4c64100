#include "tools/host_sim/session.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "host/debug_ctl.h"
#include "host/native_path.h"
#include "host/python_converter.h"
#include "host/reg_set.h"
#include "host/sequencer.h"
#include "tools/check/fix_files.h"
#include "tools/host_sim/system_log_message.h"
#include "tools/host_sim/trace_kinds.h"
#include "util/collateral_lookup.h"
#include "util/host_path.h"

namespace pmc_harness {
namespace {
// The notification sink and the system-log route are plain function pointers without a context,
// so they reach the session's events through this pointer while a session lives.
ISessionEvents* sessionEvents = nullptr;

void receiveNotification(std::string text) {
  if (sessionEvents != nullptr) sessionEvents->notification(text);
}

void receiveSystemLog(std::string messageJson) {
  if (sessionEvents != nullptr) sessionEvents->systemLog(SystemLogMessage::parse(messageJson));
}

// The default collateral location the host has now.
QEL::SHARED::CollateralBaseLocation hostDefaults() {
  using QEL::SHARED::CollateralBaseLocation;
  return CollateralBaseLocation{
      CollateralBaseLocation::_default_target, CollateralBaseLocation::_default_variant,
      CollateralBaseLocation::_default_stepping, CollateralBaseLocation::_default_seclevel};
}

void setHostDefaults(const QEL::SHARED::CollateralBaseLocation& location) {
  using QEL::SHARED::CollateralBaseLocation;
  CollateralBaseLocation::_default_target = location.target;
  CollateralBaseLocation::_default_variant = location.variant;
  CollateralBaseLocation::_default_stepping = location.stepping;
  CollateralBaseLocation::_default_seclevel = location.seclevel;
}
}  // namespace

Session::Session(const SessionOptions& options, const EntryPoints& entryPoints,
                 ISessionEvents& events)
    : options(options), entryPoints(entryPoints), events(events) {
  targetConfig.setHaltCapable(options.haltCapable);
  for (const RegisterStart& start : options.registers) {
    targetConfig.setRegister(start.name, start.value);
  }
  if (options.withPython) {
    targetConfig.addConverter("PythonConverter", std::make_unique<qel::PythonConverter>());
  }
  if (options.withTargetConfig) zephalonApi.targetConfig = &targetConfig;
  if (options.target != TargetState::Absent) {
    zephalonApi.setTargetAccess(std::make_shared<qel::SimulatedTargetAccess>(
        options.target == TargetState::Connected, options.cpus));
  }
  previousDefaults = hostDefaults();
  QEL::SHARED::CollateralBaseLocation defaults = previousDefaults;
  if (options.collateralTarget) defaults.target = *options.collateralTarget;
  if (options.collateralVariant) defaults.variant = *options.collateralVariant;
  if (options.collateralStepping) defaults.stepping = *options.collateralStepping;
  if (options.collateralSeclevel) defaults.seclevel = *options.collateralSeclevel;
  setHostDefaults(defaults);
  if (options.collateralRoot) {
    collateralManager = std::make_shared<const QEL::SHARED::CollateralManager>(
        *options.collateralRoot, false, defaults);
    QEL::SHARED::CentralCollateralManager::setInstance(collateralManager);
  }

  sessionEvents = &events;
  qel::setLogSink([this](int level, const char* text) {
    if (text != nullptr && !muteLog) this->events.logLine(level, text);
  });
  qel::TargetConfig::_router_msg.set_fptr(&receiveSystemLog);
}

Session::~Session() {
  // The plug-in object borrows the host objects below, so it goes first; the sinks stay until
  // then, since deleting may still report.
  if (api != nullptr) entryPoints.deleteSourceConfigApi(api);
  api = nullptr;
  if (entryPoints.setSourceConfigApiFuncPtr != nullptr) {
    entryPoints.setSourceConfigApiFuncPtr(nullptr);
  }
  qel::TargetConfig::_router_msg.set_fptr(nullptr);
  qel::setLogSink(nullptr);
  sessionEvents = nullptr;
  if (options.collateralRoot) QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
  setHostDefaults(previousDefaults);
}

bool Session::start(std::string& error) {
  api = entryPoints.createSourceConfigApi({options.configDir, options.topFile});
  if (api == nullptr) {
    error = "the plug-in created no API object (createSourceConfigApi answered null)";
    return false;
  }
  if (options.withDependency) {
    entryPoints.setupSourceConfigApiDependency(api, &zephalonApi, options.dependencyType);
  }
  entryPoints.setSourceConfigApiFuncPtr(&receiveNotification);
  return true;
}

void Session::run(const Command& command, ISessionOutput& output) {
  if (api == nullptr) return;
  // Only virtual functions are called through the bases, so the harness needs no link to the
  // plug-in's own symbols.
  qel::ISequencerApi* sequencer = static_cast<qel::ISequencerApi*>(api);
  qel::ISaveRestore* saveRestore = static_cast<qel::ISaveRestore*>(api);
  switch (command.type) {
    case Command::Type::Init: {
      const bool result = entryPoints.initSourceConfigApi(api);
      std::string reason;
      if (!result && entryPoints.checkSourceConfigApi != nullptr) {
        // The check reads the files once more, so its log lines would only repeat these.
        muteLog = true;
        const CheckReport report = runCheck();
        muteLog = false;
        if (const CheckProblem* cause = report.stoppingError()) reason = describeProblem(*cause);
      }
      output.initResult(result, reason);
      break;
    }
    case Command::Type::Name: {
      std::string name;
      entryPoints.getSourceConfigApiName(api, name);
      output.apiName(name);
      break;
    }
    case Command::Type::Request: {
      std::string answer;
      const int status = entryPoints.getSourceConfigApiResponse(api, command.text, answer);
      output.response(answer, status);
      break;
    }
    case Command::Type::Config:
      output.configuration(command.kind, sequencer->getConfig(command.kind));
      break;
    case Command::Type::Apply:
      apply(command.kind, output);
      break;
    case Command::Type::Sequence:
      for (const TraceKind& step : traceSequence) apply(step.kind, output);
      break;
    case Command::Type::Save:
      output.savedState(saveRestore->getApiState());
      break;
    case Command::Type::Restore:
      output.restoreResult(saveRestore->loadApiState(command.text));
      break;
    case Command::Type::Registers:
      output.registers(targetConfig.registers());
      break;
    case Command::Type::Check: {
      FixResult fixes;
      if (options.fix || options.diff) {
        // The fixes are made on what one check found; a second check shows what is left.
        FixOptions how;
        how.write = !options.diff;
        how.unsafe = options.unsafeFixes;
        how.outside = options.fixOutside;
        fixes = fixUntilStable(
            [&] {
              CheckReport found = runCheck();
              applyRuleLevels(found, policy);
              how.roots = fixRoots(found);
              return found;
            },
            how);
        // Something to fix fails a --diff, as a linter's diff mode does.
        if (options.diff && !fixes.diff.empty()) checkFailed = true;
        output.fixed(fixes);
      }
      CheckReport report = runCheck();
      addFixFailures(report, fixes);
      if (applyPolicy(report, policy)) checkFailed = true;
      output.check(report);
      break;
    }
  }
}

CheckReport Session::runCheck() {
  if (!checkedTexts.empty()) return checkTexts(checkedTexts);
  if (entryPoints.checkSourceConfigApi == nullptr) {
    return CheckReport::unavailable(
        "the plug-in has no entry point \"checkSourceConfigApi\", so it cannot check its files");
  }
  std::string pluginReport;
  entryPoints.checkSourceConfigApi(api, pluginReport);
  return CheckReport::fromPlugin(pluginReport,
                                 [this](const std::string& name) { return candidatePaths(name); });
}

CheckReport Session::checkTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  if (api == nullptr || entryPoints.checkSourceConfigApiTexts == nullptr) {
    return CheckReport::unavailable(
        "the plug-in has no entry point \"checkSourceConfigApiTexts\", so it cannot check unsaved "
        "texts");
  }
  std::string pluginReport;
  entryPoints.checkSourceConfigApiTexts(api, texts, pluginReport);
  return CheckReport::fromPlugin(pluginReport,
                                 [this](const std::string& name) { return candidatePaths(name); });
}

std::vector<std::string> Session::fixRoots(const CheckReport& report) const {
  // The configuration tree: the top-level file's folder (in configuration-directory mode that
  // directory, where the plug-in found the file) and the collateral root.
  std::vector<std::string> roots;
  std::error_code error;
  if (!report.file.empty()) {
    roots.push_back(pmc_cfg_api::narrowOfPath(
        std::filesystem::absolute(pmc_cfg_api::pathOfNarrow(report.file), error).parent_path()));
  }
  if (options.collateralRoot) roots.push_back(*options.collateralRoot);
  return roots;
}

std::vector<std::string> Session::candidatePaths(const std::string& name) const {
  if (collateralManager) return collateralManager->getCandidatePaths(name);
  // Without a central manager the plug-in uses its own fallback, asked of the plug-in's code.
  const pmc_cfg_api::FallbackCollateral fallback = pmc_cfg_api::getFallbackCollateral();
  const QEL::SHARED::CollateralManager manager(fallback.root, false, fallback.defaults);
  return manager.getCandidatePaths(fallback.query, name);
}

void Session::apply(int kind, ISessionOutput& output) {
  // The configuration holds copies of its tasks, so it stays whole while it is applied.
  const qel::Configuration configuration = static_cast<qel::ISequencerApi*>(api)->getConfig(kind);
  std::vector<TaskOutcome> outcomes;
  applyTasks(configuration, outcomes);
  output.applied(kind, outcomes, targetConfig.registers());
}

void Session::applyTasks(const qel::Configuration& configuration,
                         std::vector<TaskOutcome>& outcomes) {
  for (qel::CfgTask* task : configuration.cfg_tasks()) {
    TaskOutcome outcome;
    if (task != nullptr) outcome.description = task->description();
    if (zephalonApi.targetConfig == nullptr) {
      outcome.message = "no target configuration service";
    } else {
      outcome.applied = zephalonApi.targetConfig->configure(task, &outcome.message);
    }
    outcomes.push_back(std::move(outcome));
  }
  for (const qel::Configuration& nested : configuration.configurations()) {
    applyTasks(nested, outcomes);
  }
}
}  // namespace pmc_harness
