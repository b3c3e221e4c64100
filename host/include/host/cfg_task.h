#ifndef QEL_STANDIN_CFG_TASK_H_
#define QEL_STANDIN_CFG_TASK_H_

#include <map>
#include <string>

#include "host/host_export.h"

namespace qel {
// One step of a configuration that the target configuration service applies.
class QEL_STANDIN_EXPORT CfgTask {
 public:
  CfgTask();
  CfgTask(const CfgTask&) = default;
  CfgTask& operator=(const CfgTask&) = default;
  CfgTask(CfgTask&&) noexcept = default;
  CfgTask& operator=(CfgTask&&) noexcept = default;
  virtual ~CfgTask();

  virtual std::string typeName();
  // A new task of the same kind and content; the caller owns it.
  virtual CfgTask* clone();
  // Writes `to_str()` to stdout.
  virtual void print();
  virtual std::string to_str();
  virtual void updateMembers();

  void description(std::string text);
  const std::string& description() const { return taskDescription; }
  // Sets an attribute; answers true when the key was new.
  bool attrs(std::string key, std::string value);
  const std::map<std::string, std::string>& attrs() const { return taskAttrs; }
  // The attribute's value, or the empty text.
  std::string attr(const std::string& key) const;

 private:
  std::string taskDescription;
  std::map<std::string, std::string> taskAttrs;
};

// A task that carries a text message, such as a script for a converter to run.
class QEL_STANDIN_EXPORT CfgMsg : public CfgTask {
 public:
  CfgMsg(const std::string& name, const std::string& message);
  ~CfgMsg() override;

  std::string typeName() override;
  CfgTask* clone() override;
  std::string to_str() override;

  void setMessage(std::string text);
  const std::string& name() const { return msgName; }
  const std::string& message() const { return msgText; }

 private:
  std::string msgName;
  std::string msgText;
};
}  // namespace qel

#endif  // QEL_STANDIN_CFG_TASK_H_
