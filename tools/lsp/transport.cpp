#include "tools/lsp/transport.h"

#include <cctype>
#include <string_view>

namespace pmc_harness {
namespace {
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

enum class Length { found, missing, bad, tooLarge };

// The Content-Length of `header` (its lines, each ended by CRLF, the empty line left out).
Length contentLength(std::string_view header, std::size_t& length) {
  Length answer = Length::missing;
  while (!header.empty()) {
    const std::size_t cut = header.find("\r\n");
    const std::string_view line = header.substr(0, cut);
    header.remove_prefix(cut == std::string_view::npos ? header.size() : cut + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !equalsIgnoringCase(trimmed(line.substr(0, colon)), "Content-Length"))
      continue;
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (value.empty()) return Length::bad;
    std::size_t number = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return Length::bad;
      number = number * 10 + static_cast<std::size_t>(c - '0');
      if (number > FrameReader::maxBody) return Length::tooLarge;
    }
    length = number;
    answer = Length::found;
  }
  return answer;
}
}  // namespace

std::size_t FrameReader::headerEnd() const {
  const std::size_t blank = buffer.find("\r\n\r\n");
  return blank == std::string::npos ? blank : blank + 4;
}

bool FrameReader::fill() {
  if (ended) return false;
  char chunk[65536];
  long long got = readSome(chunk, sizeof chunk);
  if (got <= 0) {
    ended = true;
    return false;
  }
  buffer.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool FrameReader::messageBuffered() const {
  const std::size_t end = headerEnd();
  if (end == std::string::npos) return false;
  std::size_t length = 0;
  if (contentLength(std::string_view(buffer).substr(0, end - 2), length) != Length::found)
    return true;  // next() answers at once, with the fault
  return buffer.size() - end >= length;
}

FrameReader::Status FrameReader::next(std::string& body) {
  // Blank lines between messages are tolerated.
  std::size_t end = headerEnd();
  while (end == std::string::npos) {
    // A header without its end, longer than any header, is no header.
    if (buffer.size() > 65536) return Status::badHeader;
    if (!fill()) {
      const bool blank = buffer.find_first_not_of("\r\n") == std::string::npos;
      return blank ? Status::end : Status::truncated;
    }
    end = headerEnd();
  }
  std::size_t length = 0;
  switch (contentLength(std::string_view(buffer).substr(0, end - 2), length)) {
    case Length::found:
      break;
    case Length::tooLarge:
      return Status::tooLarge;
    default:
      return Status::badHeader;
  }
  while (buffer.size() - end < length) {
    if (!fill()) return Status::truncated;
  }
  body.assign(buffer, end, length);
  buffer.erase(0, end + length);
  return Status::message;
}

std::string frameMessage(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void FrameWriter::write(const std::string& body) {
  const std::string framed = frameMessage(body);
  MutexLock lock(mutex);
  std::fwrite(framed.data(), 1, framed.size(), output);
  std::fflush(output);
}
}  // namespace pmc_harness
