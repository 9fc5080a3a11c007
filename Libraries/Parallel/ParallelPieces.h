// Runs a loop over independent elements on a few threads.
#ifndef ParallelPieces_h
#define ParallelPieces_h

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

#include <sched.h>

namespace suite
{

// The number of cores this process may run on (its CPU affinity, which
// `taskset` narrows), at least 1.
inline std::size_t
UsableCores()
{
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0)
  {
    return static_cast<std::size_t>(CPU_COUNT(&cores));
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

// Calls work(piece, begin, end) on contiguous pieces that together cover
// [0, count), piece 0 on the calling thread and each other piece (numbered
// below MaxThreads) on its own thread, at most one piece per usable core.
// Every element must be independent of the others, so the result never
// depends on the split. A piece of at least minPerThread elements is worth a
// thread; when a thread cannot be started its piece runs on the calling
// thread. work must not throw.
template<std::size_t MaxThreads, typename Work>
void
ParallelPieces(std::size_t count, std::size_t minPerThread, const Work & work)
{
  static_assert(MaxThreads >= 1, "at least the calling thread");
  const std::size_t pieces = std::min({ UsableCores(), MaxThreads, count / std::max<std::size_t>(minPerThread, 1) });
  if (pieces <= 1)
  {
    work(std::size_t{ 0 }, std::size_t{ 0 }, count);
    return;
  }
  const auto bound = [count, pieces](std::size_t piece)
  { return count / pieces * piece + count % pieces * piece / pieces; };
  std::thread threads[MaxThreads > 1 ? MaxThreads - 1 : 1];
  std::size_t started = 0;
  for (std::size_t piece = 1; piece < pieces; ++piece)
  {
    try
    {
      threads[started] = std::thread([&work, &bound, piece] { work(piece, bound(piece), bound(piece + 1)); });
    }
    catch (...)
    {
      break;
    }
    ++started;
  }
  for (std::size_t piece = 1 + started; piece < pieces; ++piece)
  {
    work(piece, bound(piece), bound(piece + 1));
  }
  work(std::size_t{ 0 }, std::size_t{ 0 }, bound(1));
  for (std::size_t t = 0; t < started; ++t)
  {
    threads[t].join();
  }
}

// Calls work(thread, begin, end) on chunks of `chunk` elements (the last one
// may be shorter) that together cover [0, count). Up to MaxThreads threads,
// at most one per usable core, the calling thread among them, each take the
// next chunk whenever they finish one, so a thread the system holds back
// delays the loop by one chunk at most; `thread` numbers the thread that
// runs a chunk, below MaxThreads. Every element must be independent of the
// others. work must not throw.
template<std::size_t MaxThreads, typename Work>
void
ParallelChunks(std::size_t count, std::size_t chunk, const Work & work)
{
  static_assert(MaxThreads >= 1, "at least the calling thread");
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t        chunks = count / chunk + (count % chunk != 0);
  const std::size_t        threadCount = std::min({ UsableCores(), MaxThreads, chunks });
  std::atomic<std::size_t> next{ 0 };
  const auto               takeChunks = [count, chunk, &next, &work](std::size_t thread)
  {
    for (;;)
    {
      const std::size_t begin = next.fetch_add(chunk);
      if (begin >= count)
      {
        return;
      }
      work(thread, begin, std::min(begin + chunk, count));
    }
  };
  std::thread threads[MaxThreads > 1 ? MaxThreads - 1 : 1];
  std::size_t started = 0;
  for (std::size_t thread = 1; thread < threadCount; ++thread)
  {
    try
    {
      threads[started] = std::thread(takeChunks, thread);
    }
    catch (...)
    {
      break;
    }
    ++started;
  }
  takeChunks(0);
  for (std::size_t t = 0; t < started; ++t)
  {
    threads[t].join();
  }
}

// As ParallelPieces, for work(begin, end) that needs no per-thread state.
template<std::size_t MaxThreads, typename Work>
void
ParallelRanges(std::size_t count, std::size_t minPerThread, const Work & work)
{
  ParallelPieces<MaxThreads>(
    count, minPerThread, [&work](std::size_t, std::size_t begin, std::size_t end) { work(begin, end); });
}

} // namespace suite

#endif
