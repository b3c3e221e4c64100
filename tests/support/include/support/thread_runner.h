#ifndef PMC_CFG_API_TESTS_SUPPORT_THREAD_RUNNER_H_
#define PMC_CFG_API_TESTS_SUPPORT_THREAD_RUNNER_H_

#include <atomic>
#include <thread>
#include <vector>

// Threads that work on shared state at once, as a multi-threaded host's would: writers that
// change it and readers that use it.
namespace pmc_test {
// Starts `writers` threads running `write(index)`, then `readers` threads running `read(index)`,
// the indexes of each kind counting from 0, and waits until all of them have returned. Each
// thread has a copy of its function.
template <typename Write, typename Read>
void runWritersAndReaders(int writers, Write write, int readers, Read read) {
  std::vector<std::thread> threads;
  for (int index = 0; index < writers; ++index) threads.emplace_back(write, index);
  for (int index = 0; index < readers; ++index) threads.emplace_back(read, index);
  for (std::thread& thread : threads) thread.join();
}

// Runs `body(index)` on `count` threads at once, index 0 to count - 1, and waits for all of them.
template <typename Body>
void runThreads(int count, Body body) {
  runWritersAndReaders(count, body, 0, body);
}

// Runs `write()` once on a thread of its own while `readers` threads call `read()` over and over,
// each at least once, until `write` has returned; then waits for all of them. Each thread has a
// copy of its function.
template <typename Write, typename Read>
void readWhileWriting(Write write, int readers, Read read) {
  std::atomic<bool> written{false};
  runWritersAndReaders(
      1,
      [write, &written](int) {
        write();
        written = true;
      },
      readers,
      [read, &written](int) {
        do {
          read();
        } while (!written);
      });
}
}  // namespace pmc_test

#endif  // PMC_CFG_API_TESTS_SUPPORT_THREAD_RUNNER_H_
