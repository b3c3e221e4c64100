#ifndef PMC_CFG_API_TOOLS_LSP_TRANSPORT_H_
#define PMC_CFG_API_TOOLS_LSP_TRANSPORT_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "pmc_cfg_api/thread_annotations.h"
#include "tools/lsp/mutex.h"

namespace pmc_harness {
// The framing of the language server's messages: header lines ended by CRLF, an empty line, then
// a body of exactly Content-Length bytes. Headers other than Content-Length are ignored.
class FrameReader {
 public:
  // Reads up to `count` bytes into `into`; answers how many, 0 at the end of the input, or a
  // negative number for a failed read.
  using ReadSome = std::function<long long(char* into, std::size_t count)>;
  // The largest body accepted; a client's document is far smaller.
  static constexpr std::size_t maxBody = std::size_t{64} << 20;

  enum class Status {
    message,    // `body` holds the next message
    end,        // the input ended between two messages
    badHeader,  // no Content-Length, or one that is not a decimal number
    tooLarge,   // a Content-Length above maxBody
    truncated,  // the input ended inside a message
  };

  explicit FrameReader(ReadSome readSome) : readSome(std::move(readSome)) {}

  // Reads the next message. After any answer but `message` the stream cannot be followed any
  // further: where the next message would start is unknown.
  Status next(std::string& body);
  // Whether a whole message is buffered already, so that `next` answers without reading.
  bool messageBuffered() const;

 private:
  // Where the header of the buffered message ends (past its empty line), or npos.
  std::size_t headerEnd() const;
  bool fill();

  ReadSome readSome;
  std::string buffer;
  bool ended = false;
};

// `body` framed as a message.
std::string frameMessage(const std::string& body);

// The writer of framed messages to an output that two threads share: the answers of the thread
// that reads the messages and the diagnostics of the checking thread. Each message goes out
// whole, and flushed.
class FrameWriter {
 public:
  explicit FrameWriter(std::FILE* output) : output(output) {}  // borrowed
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  void write(const std::string& body);

 private:
  Mutex mutex;                                      // keeps the messages of two threads apart
  std::FILE* output PMC_CFG_API_GUARDED_BY(mutex);  // borrowed
};
}  // namespace pmc_harness

#endif  // PMC_CFG_API_TOOLS_LSP_TRANSPORT_H_
