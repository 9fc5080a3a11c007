#include "TriangleSurfaceDefects.h"

#include <algorithm>
#include <tuple>

namespace MeshTopology
{
namespace
{
bool
HasRepeatedCorner(const Triangle & t)
{
  return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// Items grouped by a vertex index, in the order they were added within each
// group (a counting sort): every edge or triangle is filed under its lowest
// corner, so that each group is short and is sorted on its own.
template<typename TItem>
class ByLowestCorner
{
public:
  explicit ByLowestCorner(std::size_t vertexCount)
    : m_Offsets(vertexCount + 1, 0)
  {
  }

  void
  Count(std::int64_t vertex)
  {
    ++m_Offsets[static_cast<std::size_t>(vertex) + 1];
  }

  // After every item has been counted.
  void
  Allocate()
  {
    for (std::size_t v = 1; v < m_Offsets.size(); ++v)
    {
      m_Offsets[v] += m_Offsets[v - 1];
    }
    m_Items.resize(m_Offsets.back());
    m_Next.assign(m_Offsets.begin(), m_Offsets.end() - 1);
  }

  void
  Add(std::int64_t vertex, const TItem & item)
  {
    m_Items[m_Next[static_cast<std::size_t>(vertex)]++] = item;
  }

  std::size_t
  GroupCount() const
  {
    return m_Offsets.size() - 1;
  }

  // Group v: m_Items[begin, end).
  typename std::vector<TItem>::iterator
  Begin(std::size_t v)
  {
    return m_Items.begin() + static_cast<std::ptrdiff_t>(m_Offsets[v]);
  }
  typename std::vector<TItem>::iterator
  End(std::size_t v)
  {
    return m_Items.begin() + static_cast<std::ptrdiff_t>(m_Offsets[v + 1]);
  }

private:
  std::vector<std::size_t> m_Offsets;
  std::vector<std::size_t> m_Next;
  std::vector<TItem>       m_Items;
};
} // namespace

std::vector<RepeatedTriangle>
FindRepeatedTriangles(const std::vector<Triangle> & triangles, std::size_t vertexCount)
{
  // Each triangle as its two higher corners and its index, filed under its
  // lowest corner; sorted, equal corner sets lie side by side, earliest first.
  using Entry = std::tuple<std::int64_t, std::int64_t, std::size_t>;
  std::vector<Triangle> sorted(triangles.size());
  ByLowestCorner<Entry> groups(vertexCount);
  for (std::size_t t = 0; t < triangles.size(); ++t)
  {
    sorted[t] = triangles[t];
    std::sort(sorted[t].begin(), sorted[t].end());
    groups.Count(sorted[t][0]);
  }
  groups.Allocate();
  for (std::size_t t = 0; t < triangles.size(); ++t)
  {
    groups.Add(sorted[t][0], Entry{ sorted[t][1], sorted[t][2], t });
  }
  std::vector<RepeatedTriangle> repeated;
  for (std::size_t v = 0; v < groups.GroupCount(); ++v)
  {
    const auto begin = groups.Begin(v);
    const auto end = groups.End(v);
    std::sort(begin, end);
    for (auto first = begin, i = begin; i != end; ++i)
    {
      if (std::get<0>(*i) != std::get<0>(*first) || std::get<1>(*i) != std::get<1>(*first))
      {
        first = i;
      }
      else if (i != first)
      {
        repeated.push_back({ std::get<2>(*i), std::get<2>(*first) });
      }
    }
  }
  std::sort(repeated.begin(),
            repeated.end(),
            [](const RepeatedTriangle & a, const RepeatedTriangle & b) { return a.triangle < b.triangle; });
  return repeated;
}

SurfaceDefects
FindSurfaceDefects(const std::vector<Triangle> & triangles, std::size_t vertexCount)
{
  SurfaceDefects defects;
  defects.repeated = FindRepeatedTriangles(triangles, vertexCount);
  std::vector<bool> counted(triangles.size(), true);
  for (const RepeatedTriangle & r : defects.repeated)
  {
    counted[r.triangle] = false;
  }
  for (std::size_t t = 0; t < triangles.size(); ++t)
  {
    counted[t] = counted[t] && !HasRepeatedCorner(triangles[t]);
  }

  // Each edge once per triangle holding it, as its higher corner filed under
  // its lower one.
  ByLowestCorner<std::int64_t> edges(vertexCount);
  for (int pass = 0; pass < 2; ++pass)
  {
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
      if (!counted[t])
      {
        continue;
      }
      for (int k = 0; k < 3; ++k)
      {
        const std::int64_t a = triangles[t][k];
        const std::int64_t b = triangles[t][(k + 1) % 3];
        if (pass == 0)
        {
          edges.Count(std::min(a, b));
        }
        else
        {
          edges.Add(std::min(a, b), std::max(a, b));
        }
      }
    }
    if (pass == 0)
    {
      edges.Allocate();
    }
  }
  for (std::size_t v = 0; v < edges.GroupCount(); ++v)
  {
    const auto end = edges.End(v);
    std::sort(edges.Begin(v), end);
    for (auto i = edges.Begin(v); i != end;)
    {
      const auto run = std::find_if(i, end, [i](std::int64_t w) { return w != *i; });
      const auto uses = run - i;
      if (uses == 1)
      {
        ++defects.edgesInOneTriangle;
      }
      else if (uses > 2)
      {
        ++defects.edgesInMoreThanTwoTriangles;
      }
      i = run;
    }
  }
  return defects;
}
} // namespace MeshTopology
