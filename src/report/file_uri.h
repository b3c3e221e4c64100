#ifndef PMC_CFG_API_SRC_REPORT_FILE_URI_H_
#define PMC_CFG_API_SRC_REPORT_FILE_URI_H_

#include <string>
#include <string_view>

// File URIs and the percent-encoding of their paths, as SARIF logs and language-server clients
// write them.
namespace pmc_cfg_api {
// `path` as the path of a URI: every byte but the unreserved characters (ASCII letters and
// digits, '-', '.', '_', '~') and '/' written as %XX with upper-case digits, ':' too unless
// `keepColon`. A relative reference needs its ':' encoded: before the first '/' it would read
// as a scheme.
std::string percentEncodedPath(std::string_view path, bool keepColon);

// `uri` with every byte that is part of no well-formed UTF-8 sequence written as %XX, and the
// rest as it is: a URI that a client sent with such bytes, made fit to be written back in JSON
// (valid UTF-8) while it names the same bytes once decoded.
std::string uriWithBytesEncoded(std::string_view uri);

// `text` with every %XX decoded to its byte. Answers false, leaving `decoded` alone, for a '%'
// without two hexadecimal digits after it.
bool percentDecoded(std::string_view text, std::string& decoded);

// How a file URI writes its colons.
enum class UriColons {
  encoded,  // as VS Code writes it: "file:///c%3A/dir/a%3Ab", a drive letter in lower case
  kept,     // "file:///C:/dir/a:b", the drive letter as it stands
};

// The file URI of the absolute `path`: "file:///home/x". With `windows`, '\' separates as '/'
// does, "C:\x" is a drive ("file:///c%3A/x" or "file:///C:/x") and "\\server\share\x" or
// "//server/share/x" a share ("file://server/share/x").
std::string fileUriOfPath(std::string_view path, bool windows, UriColons colons);

// The path that a "file" URI names, percent-decoded. With `windows`: "C:\dir\name" from
// "file:///c%3A/dir/name" or "file:///C:/dir/name", the drive letter upper-cased, and
// "\\server\share" from "file://server/share". Empty for a URI that is not a file URI or not
// well-formed, and without `windows` for one that names another host than "localhost".
std::string pathOfFileUri(std::string_view uri, bool windows);
}  // namespace pmc_cfg_api

#endif  // PMC_CFG_API_SRC_REPORT_FILE_URI_H_
