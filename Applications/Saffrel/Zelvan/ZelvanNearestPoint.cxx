/*
 * Answers nearest-point queries exactly over a fixed set of points by means of a k-d tree whose
 * nodes are bounded by the boxes of their points. The constructor copies the points in double
 * precision and calls Build, which reorders m_Order in place so that each node owns a contiguous
 * range of it and is stored in m_Nodes in preorder. FindNearest starts Search at the root, and
 * Search prunes a subtree by the distance to its box; the tree is never changed after it is built.
 */
#include "ZelvanNearestPoint.h"

#include <vtkPoints.h>

#include <algorithm>
#include <limits>

namespace
{
// Points per leaf: few enough that a leaf is read at once, enough that the
// tree stays small.
constexpr std::size_t LeafSize = 8;
} // namespace

NearestPointSearch::NearestPointSearch(vtkPoints * points)
{
  const auto count = static_cast<std::size_t>(points->GetNumberOfPoints());
  // m_Order starts as the identity permutation, and Build permutes it; m_Points keeps the original
  // indices, which are what searches return.
  m_Points.resize(count);
  m_Order.resize(count);
  for (std::size_t i = 0; i < count; ++i)
  {
    points->GetPoint(static_cast<vtkIdType>(i), m_Points[i].data());
    m_Order[i] = i;
  }
  // Only a capacity estimate; push_back still grows the vector if more nodes are built.
  m_Nodes.reserve(2 * (count / LeafSize + 1));
  if (count > 0)
  {
    Build(0, count);
  }
}

std::size_t
NearestPointSearch::Build(std::size_t begin, std::size_t end)
{
  // The box starts as the first point and grows to cover every point in [begin, end).
  Node node{ m_Points[m_Order[begin]], m_Points[m_Order[begin]], begin, end, 0, 0 };
  for (std::size_t i = begin + 1; i < end; ++i)
  {
    for (int a = 0; a < 3; ++a)
    {
      node.low[a] = std::min(node.low[a], m_Points[m_Order[i]][a]);
      node.high[a] = std::max(node.high[a], m_Points[m_Order[i]][a]);
    }
  }
  // Preorder numbering gives the root 0 and every child a larger id, so a left of 0 can mark a
  // leaf.
  const std::size_t id = m_Nodes.size();
  m_Nodes.push_back(node);
  if (end - begin <= LeafSize)
  {
    return id;
  }
  // Halves at the median along the box's longest side.
  int axis = 0;
  for (int a = 1; a < 3; ++a)
  {
    if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis])
    {
      axis = a;
    }
  }
  // For begin 0 and end 20, middle is 10; after nth_element every point before it lies no higher
  // on the axis than the one at it.
  const std::size_t middle = begin + (end - begin) / 2;
  std::nth_element(m_Order.begin() + static_cast<std::ptrdiff_t>(begin),
                   m_Order.begin() + static_cast<std::ptrdiff_t>(middle),
                   m_Order.begin() + static_cast<std::ptrdiff_t>(end),
                   [this, axis](std::size_t i, std::size_t j) { return m_Points[i][axis] < m_Points[j][axis]; });
  const std::size_t left = Build(begin, middle);
  const std::size_t right = Build(middle, end);
  // Written through m_Nodes[id], because the local copy is stale and a reference could dangle once
  // the recursive calls reallocate the vector.
  m_Nodes[id].left = left;
  m_Nodes[id].right = right;
  return id;
}

double
NearestPointSearch::BoxDistance2(const Node & node, const double x[3]) const
{
  double distance2 = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    // Zero on any axis where x lies inside the box; for the box [0,1]^3 and x (3, 0.5, -2), the
    // gaps are 2, 0 and 2, giving 8.
    const double gap = x[a] < node.low[a] ? node.low[a] - x[a] : (x[a] > node.high[a] ? x[a] - node.high[a] : 0.0);
    distance2 += gap * gap;
  }
  return distance2;
}

void
NearestPointSearch::Search(std::size_t id, const double x[3], double & best, std::size_t & nearest) const
{
  const Node & node = m_Nodes[id];
  if (node.left == 0)
  {
    for (std::size_t i = node.begin; i < node.end; ++i)
    {
      const std::size_t index = m_Order[i];
      const Point &     p = m_Points[index];
      const double      distance2 =
        (x[0] - p[0]) * (x[0] - p[0]) + (x[1] - p[1]) * (x[1] - p[1]) + (x[2] - p[2]) * (x[2] - p[2]);
      if (distance2 < best || (distance2 == best && index < nearest))
      {
        best = distance2;
        nearest = index;
      }
    }
    return;
  }
  // A box no farther than the best so far may hold an equally near point of
  // lower index, so only farther boxes are passed over.
  std::size_t first = node.left;
  std::size_t second = node.right;
  double      firstDistance2 = BoxDistance2(m_Nodes[first], x);
  double      secondDistance2 = BoxDistance2(m_Nodes[second], x);
  if (secondDistance2 < firstDistance2)
  {
    std::swap(first, second);
    std::swap(firstDistance2, secondDistance2);
  }
  if (firstDistance2 <= best)
  {
    // The nearer box is searched first so that best shrinks and the second box is more often
    // passed over.
    Search(first, x, best, nearest);
  }
  if (secondDistance2 <= best)
  {
    Search(second, x, best, nearest);
  }
}

std::size_t
NearestPointSearch::FindNearest(const double x[3]) const
{
  // Starting best at infinity lets the first point visited always be accepted.
  double      best = std::numeric_limits<double>::infinity();
  std::size_t nearest = 0;
  Search(0, x, best, nearest);
  return nearest;
}
