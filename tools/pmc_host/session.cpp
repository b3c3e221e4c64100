#include "tools/pmc_host/session.h"

#include <utility>

#include "host/collateral_manager.h"
#include "host/configuration.h"
#include "host/debug_ctl.h"
#include "host/python_converter.h"
#include "host/sequencer.h"
#include "tools/pmc_host/system_log_message.h"
#include "tools/pmc_host/trace_kinds.h"

namespace pmc_harness {
namespace {
// The notification sink and the system-log route are plain function pointers without a context,
// so they reach the session's renderer through this pointer while a session lives.
IRenderer* eventRenderer = nullptr;

void receiveNotification(std::string text) {
  if (eventRenderer != nullptr) eventRenderer->notification(text);
}

void receiveSystemLog(std::string messageJson) {
  if (eventRenderer != nullptr) eventRenderer->systemLog(SystemLogMessage::parse(messageJson));
}
}  // namespace

Session::Session(const Options& options, const EntryPoints& entryPoints, IRenderer& renderer)
    : options(options), entryPoints(entryPoints), renderer(renderer) {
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
  if (options.collateralRoot) {
    QEL::SHARED::CentralCollateralManager::setInstance(
        std::make_shared<QEL::SHARED::CollateralManager>(*options.collateralRoot, false,
                                                         QEL::SHARED::CollateralBaseLocation{}));
  }

  eventRenderer = &renderer;
  qel::setLogSink([this](int level, const char* text) {
    if (text != nullptr) this->renderer.logLine(level, text);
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
  eventRenderer = nullptr;
  if (options.collateralRoot) QEL::SHARED::CentralCollateralManager::setInstance(nullptr);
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

void Session::run(const Command& command) {
  if (api == nullptr) return;
  // Only virtual functions are called through the bases, so the harness needs no link to the
  // plug-in's own symbols.
  qel::ISequencerApi* sequencer = static_cast<qel::ISequencerApi*>(api);
  qel::ISaveRestore* saveRestore = static_cast<qel::ISaveRestore*>(api);
  switch (command.type) {
    case Command::Type::Init:
      renderer.initResult(entryPoints.initSourceConfigApi(api));
      break;
    case Command::Type::Name: {
      std::string name;
      entryPoints.getSourceConfigApiName(api, name);
      renderer.apiName(name);
      break;
    }
    case Command::Type::Request: {
      std::string answer;
      const int status = entryPoints.getSourceConfigApiResponse(api, command.text, answer);
      renderer.response(answer, status);
      break;
    }
    case Command::Type::Config:
      renderer.configuration(command.kind, sequencer->getConfig(command.kind));
      break;
    case Command::Type::Apply:
      apply(command.kind);
      break;
    case Command::Type::Sequence:
      for (const TraceKind& step : traceSequence) apply(step.kind);
      break;
    case Command::Type::Save:
      renderer.savedState(saveRestore->getApiState());
      break;
    case Command::Type::Restore:
      renderer.restoreResult(saveRestore->loadApiState(command.text));
      break;
    case Command::Type::Registers:
      renderer.registers(targetConfig.registers());
      break;
  }
}

void Session::apply(int kind) {
  // The configuration points at tasks the plug-in object owns; it is used up before the next
  // call into the plug-in.
  const qel::Configuration configuration = static_cast<qel::ISequencerApi*>(api)->getConfig(kind);
  std::vector<TaskOutcome> outcomes;
  applyTasks(configuration, outcomes);
  renderer.applied(kind, outcomes, targetConfig.registers());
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
