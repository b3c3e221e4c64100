/*
 * Packs a log message into one JSON object and passes the text to the held function on the
 * caller's thread, so the call returns only after that function does.
 */
#include "host/router_msg.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace qel {
RouterMsg::RouterMsg() = default;
RouterMsg::RouterMsg(const RouterMsg&) = default;
RouterMsg& RouterMsg::operator=(const RouterMsg&) = default;
RouterMsg::~RouterMsg() = default;

void RouterMsg::reportLogMessage(std::string source, std::string message,
                                 SystemLogger::LogLevel level) {
  if (receiver == nullptr) return;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("source");
  // Explicit lengths let text with embedded zero bytes through whole, where a plain C string would
  // end at the first one.
  writer.String(source.data(), static_cast<rapidjson::SizeType>(source.size()));
  writer.Key("level");
  writer.Int(static_cast<int>(level));
  writer.Key("message");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  receiver(std::string(buffer.GetString(), buffer.GetSize()));
}
}  // namespace qel
