// Allocation tracker and failure reports of the genus-zero core.
#include "ParallelPieces.h"
#include "genus0_context.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace genus0core
{

std::size_t basic_calloc_failure_countdown = 0;

void *
basic_calloc(std::size_t nelem, std::size_t elsize)
{
  if (basic_calloc_failure_countdown != 0 && --basic_calloc_failure_countdown == 0)
  {
    return nullptr;
  }
  // Large blocks are zeroed by a few threads: the first write to each page is
  // what costs (the system clears it), and pages are cleared where they are
  // first written.
  constexpr std::size_t kLargeBlock = std::size_t(1) << 22;
  if (elsize != 0 && nelem <= SIZE_MAX / elsize && nelem * elsize >= kLargeBlock)
  {
    const std::size_t bytes = nelem * elsize;
    unsigned char *   block = static_cast<unsigned char *>(std::malloc(bytes));
    if (block)
    {
      suite::ParallelRanges<kMaxThreads>(bytes,
                                         kLargeBlock / 2,
                                         [block](std::size_t begin, std::size_t end)
                                         { std::memset(block + begin, 0, end - begin); });
    }
    return block;
  }
  return std::calloc(nelem, elsize);
}

void
basic_free(void * ptr)
{
  if (ptr)
  {
    std::free(ptr);
  }
}

void
print_msg(const char * msg)
{
  std::fputs(msg, stdout);
}

void
error_msg(Genus0Context & g, const char * msg, int line)
{
  if (!g.reported)
  {
    g.reported = 1;
    print_msg(msg);
    char buf[100];
    std::snprintf(buf, sizeof(buf), "Line: %d.\n", line);
    print_msg(buf);
  }
  Gfree_all(g, 0);
}

void *
Gcalloc(Genus0Context & g, std::size_t nelem, std::size_t elsize, int make_persist)
{
  if (g.calloced == g.max_calloced)
  {
    const std::size_t newcap = 2 * static_cast<std::size_t>(g.max_calloced);
    void ** list = static_cast<void **>(basic_calloc(newcap, sizeof(void *)));
    if (!list)
    {
      error_msg(g, "Memory error.\n", 93);
      return nullptr;
    }
    std::memcpy(list, g.calloc_list, g.calloced * sizeof(void *));
    basic_free(g.calloc_list);
    g.calloc_list = list;

    int * flags = static_cast<int *>(basic_calloc(newcap, sizeof(int)));
    if (!flags)
    {
      error_msg(g, "Memory error.\n", 104);
      return nullptr;
    }
    std::memcpy(flags, g.persist, g.calloced * sizeof(int));
    basic_free(g.persist);
    g.persist = flags;
    g.max_calloced = static_cast<int>(newcap);
  }

  // An empty block is still a distinct, tracked block; a size that does not
  // fit in size_t is a failed allocation.
  void * block = nullptr;
  if (nelem == 0 || elsize == 0)
  {
    block = basic_calloc(1, 1);
  }
  else if (nelem <= SIZE_MAX / elsize)
  {
    block = basic_calloc(nelem, elsize);
  }
  if (!block)
  {
    error_msg(g, "Memory error.\n", 115);
    return nullptr;
  }
  g.calloc_list[g.calloced] = block;
  g.persist[g.calloced] = make_persist;
  ++g.calloced;
  return block;
}

void
Gfree(Genus0Context & g, void * ptr)
{
  if (!ptr)
  {
    return;
  }
  for (int i = 0; i < g.calloced; ++i)
  {
    if (g.calloc_list[i] == ptr)
    {
      basic_free(ptr);
      for (int j = i + 1; j < g.calloced; ++j)
      {
        g.calloc_list[j - 1] = g.calloc_list[j];
        g.persist[j - 1] = g.persist[j];
      }
      --g.calloced;
      g.calloc_list[g.calloced] = nullptr;
      g.persist[g.calloced] = 0;
      return;
    }
  }
}

// The blocks these pointers referred to are gone once the tracker has been
// emptied; a later run or a late caller must not see them.
static void
forget_working_blocks(Genus0Context & g)
{
  g.zpic = nullptr;
  g.status = nullptr;
  g.que = nullptr;
  g.fzpic = nullptr;
  g.cm = nullptr;
  g.g_stride = nullptr;
  g.g_tmp = nullptr;
  g.g_tmp_row = nullptr;
  g.g_j = nullptr;
  g.g_x = nullptr;
  g.g_recip = nullptr;
  g.g_square = nullptr;
}

void
Gfree_all(Genus0Context & g, int keep_persist)
{
  release_seed_schedule(g);
  if (!g.calloc_list)
  {
    return;
  }
  int i = 0;
  while (i < g.calloced)
  {
    if (keep_persist && g.persist[i])
    {
      ++i;
    }
    else
    {
      Gfree(g, g.calloc_list[i]);
    }
  }
  basic_free(g.calloc_list);
  basic_free(g.persist);
  g.calloc_list = nullptr;
  g.persist = nullptr;
  g.calloced = 0;
  forget_working_blocks(g);
}

void
release_seed_schedule(Genus0Context & g)
{
  std::free(g.seed_order);
  std::free(g.seed_level_end);
  std::free(g.seed_retry);
  std::free(g.seed_spare);
  std::free(g.seed_eligible);
  std::free(g.grown_bits);
  std::free(g.queued_bits);
  g.seed_eligible = nullptr;
  g.grown_bits = nullptr;
  g.queued_bits = nullptr;
  g.seed_order = nullptr;
  g.seed_level_end = nullptr;
  g.seed_retry = nullptr;
  g.seed_spare = nullptr;
  g.seed_retry_len = 0;
  g.seed_retry_cap = 0;
  g.seed_spare_cap = 0;
  g.seed_next_level = 0;
}

} // namespace genus0core
