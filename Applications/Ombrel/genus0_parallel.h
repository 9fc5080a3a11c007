// Runs a loop over independent elements on a few threads.
#ifndef GENUS0_PARALLEL_H
#define GENUS0_PARALLEL_H

#include <algorithm>
#include <cstddef>
#include <thread>

namespace genus0core
{

// At most this many threads share one loop; per-thread scratch is sized by it.
constexpr std::size_t kMaxThreads = 4;

// Calls work(piece, begin, end) on contiguous pieces that together cover
// [0, count), piece 0 on the calling thread and each other piece (numbered
// below kMaxThreads) on its own thread. Every element must be independent of
// the others, so the result never depends on the split. A piece of at least
// min_per_thread elements is worth a thread; when a thread cannot be started
// its piece runs on the calling thread. work must not throw.
template<typename Work>
void
parallel_pieces(std::size_t count, std::size_t min_per_thread, const Work & work)
{
  const unsigned    cores = std::thread::hardware_concurrency();
  const std::size_t pieces = std::min(
    { static_cast<std::size_t>(cores > 0 ? cores : 1), kMaxThreads, count / std::max<std::size_t>(min_per_thread, 1) });
  if (pieces <= 1)
  {
    work(std::size_t{ 0 }, std::size_t{ 0 }, count);
    return;
  }
  const auto bound = [count, pieces](std::size_t piece)
  { return count / pieces * piece + count % pieces * piece / pieces; };
  std::thread threads[kMaxThreads - 1];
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

// As parallel_pieces, for work(begin, end) that needs no per-thread state.
template<typename Work>
void
parallel_ranges(std::size_t count, std::size_t min_per_thread, const Work & work)
{
  parallel_pieces(
    count, min_per_thread, [&work](std::size_t, std::size_t begin, std::size_t end) { work(begin, end); });
}

} // namespace genus0core

#endif
