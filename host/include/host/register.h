#ifndef QEL_STANDIN_REGISTER_H_
#define QEL_STANDIN_REGISTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_export.h"

namespace qel {
// One field of a register: `width` bits from bit `lsb`. Its value follows the register's.
class QEL_STANDIN_EXPORT RegField {
 public:
  RegField() = default;
  RegField(std::string name, unsigned int lsb, unsigned int width);

  std::string name() const { return fieldName; }
  unsigned int lsb() const { return fieldLsb; }
  unsigned int width() const { return fieldWidth; }
  // The field's bits in place within the register.
  std::uint32_t mask() const;
  unsigned int value() const { return fieldValue; }
  // Takes the field's bits out of a whole register value.
  void takeFrom(std::uint32_t registerValue);

 private:
  std::string fieldName;
  unsigned int fieldLsb = 0;
  unsigned int fieldWidth = 1;
  unsigned int fieldValue = 0;
};

// One 32-bit register. A register built with `rmw` true is written read-modify-write: its
// `rmwMask` starts at 0 and covers the fields added to it. Otherwise it is written whole
// (`rmwMask` 0xFFFFFFFF).
class QEL_STANDIN_EXPORT Register {
 public:
  Register(const std::string& name, const std::uint64_t& offset, bool rmw);
  Register(const Register&) = default;
  Register& operator=(const Register&) = default;
  Register(Register&&) noexcept = default;
  Register& operator=(Register&&) noexcept = default;
  virtual ~Register();

  std::string name() const { return registerName; }
  std::uint64_t offset() const { return registerOffset; }
  std::vector<RegField>& fields() { return registerFields; }
  void addField(const RegField& field);

  unsigned int value() const { return registerValue; }
  void value(const unsigned int& value);
  // Puts `value`, cut to the field's width, into that field. False when there is no such field.
  bool setField(const std::string& name, const unsigned int& value);
  // The field of that name, or null.
  RegField* getField(const std::string& name);

  std::uint32_t rmwMask = 0xFFFFFFFFu;

 private:
  std::string registerName;
  std::uint64_t registerOffset = 0;
  bool readModifyWrite = false;
  unsigned int registerValue = 0;
  std::vector<RegField> registerFields;
};
}  // namespace qel

#endif  // QEL_STANDIN_REGISTER_H_
