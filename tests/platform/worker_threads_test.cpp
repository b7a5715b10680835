// Chunks on the process's worker threads: every chunk runs once, the calling
// thread alone runs between(), a failure or a stop ends the run, runs from
// several threads at once share the pool, and a child of fork gets threads
// of its own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gv/platform/worker_threads.h"

namespace gv::platform {
namespace {

// Runs chunks on threads; true when each chunk ran exactly once and
// between() only ever ran on the calling thread.
bool everyChunkOnce(unsigned threads, std::size_t chunks) {
  std::vector<std::atomic<int>> runs(chunks);
  const std::thread::id caller = std::this_thread::get_id();
  bool betweenElsewhere = false;
  const ChunkRun run = runChunks(
      threads, chunks,
      [&](std::size_t c) {
        runs[c].fetch_add(1);
        return true;
      },
      [&] {
        betweenElsewhere |= std::this_thread::get_id() != caller;
        return true;
      });
  if (run != ChunkRun::done || betweenElsewhere) return false;
  for (const std::atomic<int>& r : runs)
    if (r.load() != 1) return false;
  return true;
}

TEST(WorkerThreads, EveryChunkRunsOnceWithTheReportsOnTheCallingThread) {
  for (unsigned threads : {1u, 2u, 7u, 40u}) {
    for (std::size_t chunks : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{500}}) {
      EXPECT_TRUE(everyChunkOnce(threads, chunks)) << threads << " threads, " << chunks << " chunks";
    }
  }
}

TEST(WorkerThreads, AFailureOrAStopEndsTheRun) {
  std::atomic<int> ran{0};
  EXPECT_EQ(runChunks(
                4, 10000,
                [&](std::size_t c) {
                  ran.fetch_add(1);
                  return c != 10;
                },
                [] { return true; }),
            ChunkRun::failed);
  EXPECT_LT(ran.load(), 10000);
  // The helpers' chunks wait for the calling thread's first report, so they
  // cannot run all of them before the stop (parked helpers wake fast enough
  // to do that under load). They hold at most three chunks, so the calling
  // thread gets one of the others and reports.
  ran = 0;
  std::atomic<bool> reported{false};
  const std::thread::id caller = std::this_thread::get_id();
  EXPECT_EQ(runChunks(
                4, 10000,
                [&](std::size_t) {
                  ran.fetch_add(1);
                  while (std::this_thread::get_id() != caller && !reported.load()) std::this_thread::yield();
                  return true;
                },
                [&] {
                  reported = true;
                  return false;
                }),
            ChunkRun::stopped);
  EXPECT_LT(ran.load(), 10000);
}

// Eight client threads each running chunks at once on the shared pool.
TEST(WorkerThreads, RunsFromSeveralThreadsAtOnceEachGetEveryChunk) {
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        if (!everyChunkOnce(6, 64)) return;
      }
      good.fetch_add(1);
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(good.load(), 8);
}

// One thread per core the process may run on, unless $GV_THREADS says
// otherwise; checked in a child, whose cores can be narrowed without
// touching the test process.
TEST(WorkerThreads, OnePerAllowedCoreOrAsGvThreadsSays) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &all)) first = cpu;
  ASSERT_GE(first, 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::unsetenv("GV_THREADS");
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(2);
    if (workerThreads() != 1) ::_exit(3);
    ::setenv("GV_THREADS", "6", 1);
    if (workerThreads() != 6) ::_exit(4);
    ::setenv("GV_THREADS", "0", 1);  // no count: the cores again
    ::_exit(workerThreads() == 1 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The parent's pool threads do not exist in a child of fork: a run there
// must not wait for them.
TEST(WorkerThreads, AChildOfForkRunsOnThreadsOfItsOwn) {
  ASSERT_TRUE(everyChunkOnce(6, 100));  // the pool exists in the parent
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(20);  // a hang fails the test instead of stopping the suite
    ::_exit(everyChunkOnce(6, 100) && everyChunkOnce(3, 1000) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace gv::platform
