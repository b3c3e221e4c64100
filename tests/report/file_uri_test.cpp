// File URIs in both forms that the harness writes: as language-server clients write them (every
// ':' encoded) and as SARIF logs have them (':' kept), and the decoding of clients' URIs.

#include "report/file_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using pmc_cfg_api::fileUriOfPath;
using pmc_cfg_api::pathOfFileUri;
using pmc_cfg_api::percentEncodedPath;
using pmc_cfg_api::UriColons;

TEST(FileUriTest, FileUrisAreDecodedAndEncodedAsClientsWriteThem) {
  const struct {
    const char* uri;
    bool windows;
    const char* path;
  } decoded[] = {
      {"file:///tmp/a%20b%20%C3%A9/x.xml", false, "/tmp/a b \xC3\xA9/x.xml"},
      {"file:///tmp/a b \xC3\xA9/x.xml", false, "/tmp/a b \xC3\xA9/x.xml"},
      {"file://localhost/tmp/x", false, "/tmp/x"},
      {"FILE:///tmp/x", false, "/tmp/x"},
      {"file:///c%3A/Users/a%20b/x.xml", true, "C:\\Users\\a b\\x.xml"},
      {"file:///C:/Users/x.xml", true, "C:\\Users\\x.xml"},
      {"file:///c:/Users/x.xml", true, "C:\\Users\\x.xml"},
      {"file://server/share/x.xml", true, "\\\\server\\share\\x.xml"},
      {"file://server/share/x.xml", false, ""},
      {"http://host/x", false, ""},
      {"file:///tmp/%zz", false, ""},
      {"file:///tmp/%2", false, ""},
  };
  for (const auto& c : decoded) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(pathOfFileUri(c.uri, c.windows), c.path);
  }
  EXPECT_EQ(fileUriOfPath("/tmp/a b \xC3\xA9/x_1-2.~xml", false, UriColons::encoded),
            "file:///tmp/a%20b%20%C3%A9/x_1-2.~xml");
  EXPECT_EQ(fileUriOfPath("C:\\Users\\a b\\x.xml", true, UriColons::encoded),
            "file:///c%3A/Users/a%20b/x.xml");
  EXPECT_EQ(fileUriOfPath("\\\\server\\share\\x.xml", true, UriColons::encoded),
            "file://server/share/x.xml");
  EXPECT_EQ(fileUriOfPath("/tmp/100%#?", false, UriColons::encoded), "file:///tmp/100%25%23%3F");
}

TEST(FileUriTest, SarifFormKeepsColonsAndTheDriveAsTheyStand) {
  const struct {
    const char* path;
    const char* uri;
  } cases[] = {
      {"/home/a b/x.xml", "file:///home/a%20b/x.xml"},
      {"/tmp/a:b", "file:///tmp/a:b"},
      {"C:/Users/x.xml", "file:///C:/Users/x.xml"},
      {"//server/share/x.xml", "file://server/share/x.xml"},
      {"/tmp/\xC3\xA9#1", "file:///tmp/%C3%A9%231"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileUriOfPath(c.path, true, UriColons::kept), c.uri);
  }
  EXPECT_EQ(fileUriOfPath("/tmp/a:b", false, UriColons::encoded), "file:///tmp/a%3Ab");
}

TEST(FileUriTest, RelativeReferencesEncodeTheirColons) {
  EXPECT_EQ(percentEncodedPath("a:b/c d.xml", false), "a%3Ab/c%20d.xml");
  EXPECT_EQ(percentEncodedPath("a:b/c d.xml", true), "a:b/c%20d.xml");
  EXPECT_EQ(percentEncodedPath("Az09-._~/", false), "Az09-._~/");
  EXPECT_EQ(percentEncodedPath("\x01\xFF", false), "%01%FF");
}

TEST(FileUriTest, PercentDecodingNeedsTwoHexDigitsAndLeavesTheResultOnFailure) {
  std::string decoded = "kept";
  EXPECT_FALSE(pmc_cfg_api::percentDecoded("a%4", decoded));
  EXPECT_FALSE(pmc_cfg_api::percentDecoded("a%g0", decoded));
  EXPECT_EQ(decoded, "kept");
  EXPECT_TRUE(pmc_cfg_api::percentDecoded("a%20b%c3%A9%2F", decoded));
  EXPECT_EQ(decoded, "a b\xC3\xA9/");
}
}  // namespace

namespace {
TEST(FileUriTest, BytesThatAreNotUtf8AreEncodedAndTheUriStillNamesThem) {
  struct Case {
    const char* what;
    std::string uri;
    std::string encoded;
  };
  const Case cases[] = {
      {"valid text as it is", "file:///tmp/caf%C3%A9/\xC3\xA9t\xC3\xA9.xml",
       "file:///tmp/caf%C3%A9/\xC3\xA9t\xC3\xA9.xml"},
      {"a Latin-1 byte", "file:///tmp/caf\xE9.xml", "file:///tmp/caf%E9.xml"},
      {"a truncated sequence and a lone continuation byte", "file:///a\xE2\x82/\x80",
       "file:///a%E2%82/%80"},
      {"a surrogate's encoding", "file:///\xED\xA0\x80", "file:///%ED%A0%80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string encoded = pmc_cfg_api::uriWithBytesEncoded(c.uri);
    EXPECT_EQ(encoded, c.encoded);
    EXPECT_EQ(pmc_cfg_api::pathOfFileUri(encoded, false), pmc_cfg_api::pathOfFileUri(c.uri, false));
  }
}
}  // namespace
