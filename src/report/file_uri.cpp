#include "report/file_uri.h"

#include <cctype>
#include <utility>

#include "util/utf8_text.h"

namespace pmc_cfg_api {
namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsWithDrive(std::string_view path) {
  return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':';
}
}  // namespace

std::string percentEncodedPath(std::string_view path, bool keepColon) {
  static const char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : path) {
    const bool unreserved = isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                            c == '_' || c == '~' || c == '/' || (keepColon && c == ':');
    if (unreserved) {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 0x0F];
    }
  }
  return encoded;
}

std::string uriWithBytesEncoded(std::string_view uri) {
  std::string encoded;
  encoded.reserve(uri.size());
  while (!uri.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8(uri, codePoint);
    if (length != 0) {
      encoded.append(uri.substr(0, length));
      uri.remove_prefix(length);
    } else {
      encoded += percentEncodedPath(uri.substr(0, 1), false);
      uri.remove_prefix(1);
    }
  }
  return encoded;
}

bool percentDecoded(std::string_view text, std::string& decoded) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      plain += text[i];
      continue;
    }
    if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
      return false;
    plain += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  decoded = std::move(plain);
  return true;
}

std::string fileUriOfPath(std::string_view path, bool windows, UriColons colons) {
  std::string plain(path);
  if (windows) {
    for (char& c : plain) {
      if (c == '\\') c = '/';
    }
    if (startsWithDrive(plain)) {
      if (colons == UriColons::encoded)
        plain[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(plain[0])));
      plain.insert(0, "/");
    } else if (plain.compare(0, 2, "//") == 0) {
      plain.erase(0, 2);  // "//server/share": the server is the URI's authority
    }
  }
  return "file://" + percentEncodedPath(plain, colons == UriColons::kept);
}

std::string pathOfFileUri(std::string_view uri, bool windows) {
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
  const bool local = authority.empty() || authority == "localhost";
  std::string path;
  if (!percentDecoded(uri.substr(slash), path)) return {};
  if (!windows) return local ? path : std::string();
  // "/c:/dir" is "C:\dir"; a named host is a share, "\\host\dir".
  if (path.size() >= 3 && path[0] == '/' && startsWithDrive(std::string_view(path).substr(1))) {
    path.erase(0, 1);
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  } else if (!local) {
    path = "//" + std::string(authority) + path;
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
}  // namespace pmc_cfg_api
