// The thread helpers cover every element once, number their threads within
// the bound, and use no more cores than the process may run on.
#include "ParallelPieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <sched.h>
#include <string>

namespace
{
// The bound passed as the template argument to both helpers; each test checks that every thread or
// piece number it sees stays below it.
constexpr std::size_t MaxThreads = 4;

// Counts the visits of each element of [0, count) and the largest thread
// number seen.
struct Visits
{
  // The loop sets every counter to zero so counting starts from zero whatever the array's default
  // construction leaves; with count 0 the array is empty and EachOnce is trivially true.
  explicit Visits(std::size_t count)
    : counts(new std::atomic<int>[count])
    , size(count)
  {
    for (std::size_t i = 0; i < count; ++i)
    {
      counts[i] = 0;
    }
  }
  // Counters are atomic, so pieces running at once may each add safely. The compare-exchange loop
  // raises largestThread to thread: on failure it reloads seen, and it stops once thread is stored
  // or another caller has stored a larger number.
  void
  Visit(std::size_t thread, std::size_t begin, std::size_t end)
  {
    for (std::size_t i = begin; i < end; ++i)
    {
      ++counts[i];
    }
    std::size_t seen = largestThread.load();
    while (thread > seen && !largestThread.compare_exchange_weak(seen, thread))
    {
    }
  }
  // A missed element (count 0) or an element covered by two pieces (count 2) both make this false.
  bool
  EachOnce() const
  {
    for (std::size_t i = 0; i < size; ++i)
    {
      if (counts[i] != 1)
      {
        return false;
      }
    }
    return true;
  }
  std::unique_ptr<std::atomic<int>[]> counts;
  std::size_t                         size;
  // Starts at 0, so a helper that never calls back also reports 0.
  std::atomic<std::size_t>            largestThread{ 0 };
};
} // namespace

TEST(ParallelPieces, EveryElementOnceWithinTheThreadBound)
{
  // The counts include none, one, and values just below, at and above multiples of the 100 passed
  // as the second argument, plus one that is not a multiple.
  for (const std::size_t count : { 0, 1, 99, 100, 101, 1000, 100003 })
  {
    Visits chunks(count);
    suite::ParallelChunks<MaxThreads>(count,
                                      100,
                                      [&chunks](std::size_t thread, std::size_t begin, std::size_t end)
                                      { chunks.Visit(thread, begin, end); });
    EXPECT_TRUE(chunks.EachOnce()) << "chunks of " << count;
    EXPECT_LT(chunks.largestThread.load(), MaxThreads) << "chunks of " << count;

    Visits pieces(count);
    suite::ParallelPieces<MaxThreads>(count,
                                      100,
                                      [&pieces](std::size_t piece, std::size_t begin, std::size_t end)
                                      { pieces.Visit(piece, begin, end); });
    EXPECT_TRUE(pieces.EachOnce()) << "pieces of " << count;
    EXPECT_LT(pieces.largestThread.load(), MaxThreads) << "pieces of " << count;
  }
}

TEST(ParallelPieces, UsesTheCoresOfTheProcessAffinity)
{
  cpu_set_t all;
  CPU_ZERO(&all);
  // CPU_COUNT of the process mask is the reference UsableCores must match.
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(suite::UsableCores(), static_cast<std::size_t>(CPU_COUNT(&all)));

  cpu_set_t one;
  CPU_ZERO(&one);
  // Takes the first CPU the mask allows, so the narrowed mask is one the process may already run
  // on.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
  {
    if (CPU_ISSET(cpu, &all))
    {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // pid 0 narrows the calling thread to that single CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(suite::UsableCores(), 1u);
  // On one core every chunk runs on the calling thread.
  Visits visits(10000);
  suite::ParallelChunks<MaxThreads>(
    10000, 10, [&visits](std::size_t thread, std::size_t begin, std::size_t end) { visits.Visit(thread, begin, end); });
  EXPECT_TRUE(visits.EachOnce());
  // A largest number of 0 means every chunk was handed to thread 0.
  EXPECT_EQ(visits.largestThread.load(), 0u);
  // Restores the original mask so later tests run with all their cores.
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}
