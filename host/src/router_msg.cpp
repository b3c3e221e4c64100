#include "host/router_msg.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace qel {
RouterMsg::RouterMsg() = default;
RouterMsg::RouterMsg(const RouterMsg& other) : receiver(other.receiver.load()) {}

RouterMsg& RouterMsg::operator=(const RouterMsg& other) {
  receiver.store(other.receiver.load());
  return *this;
}

RouterMsg::~RouterMsg() = default;

void RouterMsg::reportLogMessage(std::string source, std::string message,
                                 SystemLogger::LogLevel level) {
  const Receiver deliver = receiver.load();  // one read: another thread may set it meanwhile
  if (deliver == nullptr) return;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("source");
  writer.String(source.data(), static_cast<rapidjson::SizeType>(source.size()));
  writer.Key("level");
  writer.Int(static_cast<int>(level));
  writer.Key("message");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  deliver(std::string(buffer.GetString(), buffer.GetSize()));
}
}  // namespace qel
