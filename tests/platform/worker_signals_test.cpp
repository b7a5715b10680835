// A signal sent to the process is never taken by a parked worker of the
// pool: the program's threads hold signals back while they make a
// temporary or rename a set, and a handler run on a worker in such a window
// (gv's SIGTERM clean-up) would leave a temporary or a half-renamed set.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gv/platform/worker_threads.h"

namespace {

pthread_t gProgramThread;
std::atomic<int> gHandled{0};
std::atomic<int> gHandledElsewhere{0};

extern "C" void noteSignal(int) {
  ++gHandled;
  if (!pthread_equal(pthread_self(), gProgramThread)) ++gHandledElsewhere;
}

TEST(WorkerThreads, ASignalToTheProcessWaitsForAThreadOfTheProgram) {
  // Seven helpers started, now parked in the pool.
  std::atomic<int> ran{0};
  gv::platform::runChunks(
      8, 64,
      [&](std::size_t) {
        ++ran;
        return true;
      },
      [] { return true; });
  ASSERT_EQ(ran.load(), 64);

  gProgramThread = pthread_self();
  struct sigaction action {}, previousAction {};
  action.sa_handler = &noteSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previousAction), 0);
  sigset_t one, previousMask;
  sigemptyset(&one);
  sigaddset(&one, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &one, &previousMask);
  ::kill(::getpid(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gHandled.load(), 0) << "a worker took the signal while the program held it back";
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);  // pending: delivered here
  EXPECT_EQ(gHandled.load(), 1);
  EXPECT_EQ(gHandledElsewhere.load(), 0);
  ::sigaction(SIGUSR1, &previousAction, nullptr);
}

}  // namespace
