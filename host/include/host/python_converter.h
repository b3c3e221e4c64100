#ifndef QEL_STANDIN_PYTHON_CONVERTER_H_
#define QEL_STANDIN_PYTHON_CONVERTER_H_

#include <string>

#include "host/host_export.h"
#include "host/target_config.h"

namespace qel {
// Stand-in only: what a host registers as its "PythonConverter". Runs the script text of a
// message task with a Python interpreter. Exit status 0 means
// applied; what the script printed (stdout and stderr) becomes the message.
class QEL_STANDIN_EXPORT PythonConverter : public CfgConverter {
 public:
  // `interpreter` is the command that starts Python ("python3" by default).
  explicit PythonConverter(std::string interpreter = "python3");
  ~PythonConverter() override;

  bool convert(CfgTask& task, std::string* message) override;

 private:
  std::string interpreter;
};
}  // namespace qel

#endif  // QEL_STANDIN_PYTHON_CONVERTER_H_
