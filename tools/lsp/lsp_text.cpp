#include "tools/lsp/lsp_text.h"

#include <algorithm>
#include <cctype>

#include "report/positions.h"

namespace pmc_harness::lsp {
namespace {
// How many units the character at `at` takes, and its length in bytes, as the check's columns
// count characters.
std::size_t unitsAt(std::string_view line, std::size_t at, Encoding encoding, std::size_t& bytes) {
  const std::string_view character = line.substr(at, pmc_cfg_api::characterLength(line.substr(at)));
  bytes = character.size();
  return pmc_cfg_api::unitCount(character, encoding == Encoding::utf8
                                               ? pmc_cfg_api::ColumnUnit::utf8
                                               : pmc_cfg_api::ColumnUnit::utf16);
}

// The byte offset in `line` of character `column` (from 1), and its unit offset in `units`.
std::size_t offsetOfColumn(std::string_view line, std::size_t column, Encoding encoding,
                           std::size_t& units) {
  std::size_t at = 0;
  units = 0;
  for (std::size_t c = 1; c < column && at < line.size(); ++c) {
    std::size_t bytes = 0;
    units += unitsAt(line, at, encoding, bytes);
    at += bytes;
  }
  return at;
}

bool endsToken(char c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '=' ||
         c == '/';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the line after the one that holds `at` starts, or npos.
std::size_t nextLine(std::string_view text, std::size_t at) {
  const std::size_t cut = text.find_first_of("\r\n", at);
  if (cut == std::string_view::npos) return cut;
  return cut + (text[cut] == '\r' && cut + 1 < text.size() && text[cut + 1] == '\n' ? 2 : 1);
}
}  // namespace

std::string_view lineOf(std::string_view text, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t cut = text.find_first_of("\r\n", start);
    if (cut == std::string_view::npos) return {};
    start = cut + (text[cut] == '\r' && cut + 1 < text.size() && text[cut + 1] == '\n' ? 2 : 1);
  }
  if (start > text.size()) return {};
  const std::size_t cut = text.find_first_of("\r\n", start);
  return text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
}

void problemRange(std::string_view text, std::size_t line, std::size_t column,
                  std::string_view replaces, Encoding encoding, Place& start, Place& end) {
  std::string_view shown = lineOf(text, line);
  // A byte order mark is no character of the first line.
  const bool marked = line == 1 && shown.substr(0, 3) == "\xEF\xBB\xBF";
  if (marked) shown.remove_prefix(3);
  start.line = end.line = line > 0 ? line - 1 : 0;
  std::size_t units = 0;
  std::size_t at = offsetOfColumn(shown, column > 0 ? column : 1, encoding, units);
  start.character = units;
  std::size_t stop = at;
  if (!replaces.empty() && shown.substr(at, replaces.size()) == replaces) {
    stop = at + replaces.size();
  } else {
    while (stop < shown.size() && !endsToken(shown[stop])) ++stop;
    if (stop == at && stop < shown.size()) {
      std::size_t bytes = 0;
      unitsAt(shown, stop, encoding, bytes);
      stop += bytes;
    }
  }
  while (at < stop) {
    std::size_t bytes = 0;
    units += unitsAt(shown, at, encoding, bytes);
    at += bytes;
  }
  end.character = units;
}

std::size_t offsetOfPlace(std::string_view text, const Place& place, Encoding encoding) {
  std::size_t at = 0;
  for (std::size_t line = 0; line < place.line; ++line) {
    at = nextLine(text, at);
    if (at == std::string_view::npos) return text.size();
  }
  const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
  const std::string_view shown = text.substr(at, end - at);
  std::size_t offset = 0;
  for (std::size_t units = 0; offset < shown.size();) {
    std::size_t bytes = 0;
    units += unitsAt(shown, offset, encoding, bytes);
    if (units > place.character) break;
    offset += bytes;
  }
  return at + offset;
}

Place placeOfOffset(std::string_view text, std::size_t offset, Encoding encoding) {
  Place place;
  std::size_t start = 0;
  for (std::size_t next = nextLine(text, 0); next != std::string_view::npos && next <= offset;
       next = nextLine(text, next)) {
    start = next;
    ++place.line;
  }
  const std::string_view shown = text.substr(start, std::min(offset, text.size()) - start);
  for (std::size_t at = 0; at < shown.size();) {
    std::size_t bytes = 0;
    place.character += unitsAt(shown, at, encoding, bytes);
    at += bytes;
  }
  return place;
}

std::string pathOfUri(std::string_view uri, bool windows) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return {};
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return {};
  }
  uri.remove_prefix(scheme.size());
  // The authority: empty or "localhost" for a file of this machine.
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view authority = uri.substr(0, slash);
  uri.remove_prefix(slash);
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      path += uri[i];
      continue;
    }
    if (i + 2 >= uri.size() || hexValue(uri[i + 1]) < 0 || hexValue(uri[i + 2]) < 0) return {};
    path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
    i += 2;
  }
  if (!windows) return authority.empty() || authority == "localhost" ? path : std::string();
  // "/c:/dir" is "C:\dir"; a named host is a share, "\\host\dir".
  if (path.size() >= 3 && path[0] == '/' && isDriveLetter(path[1]) && path[2] == ':') {
    path.erase(0, 1);
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  } else if (!authority.empty() && authority != "localhost") {
    path = "//" + std::string(authority) + path;
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string uriOfPath(std::string_view path, bool windows) {
  std::string plain(path);
  if (windows) {
    for (char& c : plain) {
      if (c == '\\') c = '/';
    }
    if (plain.size() >= 2 && isDriveLetter(plain[0]) && plain[1] == ':') {
      plain[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[0])));
      plain.insert(0, "/");
    }
  }
  std::string uri = "file://";
  if (windows && plain.compare(0, 2, "//") == 0) plain.erase(0, 2);  // "//host/share": the host
  static const char digits[] = "0123456789ABCDEF";
  for (const char c : plain) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      uri += c;
    } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += digits[byte >> 4];
      uri += digits[byte & 0x0F];
    }
  }
  return uri;
}
}  // namespace pmc_harness::lsp
