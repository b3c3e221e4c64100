#include "host/register.h"

#include <utility>

namespace qel {
RegField::RegField(std::string name, unsigned int lsb, unsigned int width)
    : fieldName(std::move(name)), fieldLsb(lsb), fieldWidth(width) {}

std::uint32_t RegField::mask() const {
  if (fieldWidth == 0 || fieldLsb >= 32) return 0;
  const std::uint64_t bits = (fieldWidth >= 32 ? 0xFFFFFFFFull : ((1ull << fieldWidth) - 1));
  return static_cast<std::uint32_t>((bits << fieldLsb) & 0xFFFFFFFFull);
}

void RegField::takeFrom(std::uint32_t registerValue) {
  fieldValue = fieldLsb >= 32 ? 0u : (registerValue & mask()) >> fieldLsb;
}

Register::Register(const std::string& name, const std::uint64_t& offset, bool rmw)
    : rmwMask(rmw ? 0u : 0xFFFFFFFFu),
      registerName(name),
      registerOffset(offset),
      readModifyWrite(rmw) {}

Register::~Register() = default;

void Register::addField(const RegField& field) {
  registerFields.push_back(field);
  registerFields.back().takeFrom(registerValue);
  if (readModifyWrite) rmwMask |= field.mask();
}

void Register::value(const unsigned int& value) {
  registerValue = value;
  for (RegField& field : registerFields) field.takeFrom(registerValue);
}

bool Register::setField(const std::string& name, const unsigned int& value) {
  const RegField* field = getField(name);
  if (field == nullptr) return false;
  const std::uint32_t mask = field->mask();
  const std::uint32_t placed =
      field->lsb() >= 32 ? 0u : (static_cast<std::uint32_t>(value) << field->lsb());
  this->value((registerValue & ~mask) | (placed & mask));
  return true;
}

RegField* Register::getField(const std::string& name) {
  for (RegField& field : registerFields) {
    if (field.name() == name) return &field;
  }
  return nullptr;
}
}  // namespace qel
