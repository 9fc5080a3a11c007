// The nearest of a fixed set of points to any point of space, exact in double
// precision wherever that point lies.
#ifndef ZelvanNearestPoint_h
#define ZelvanNearestPoint_h

#include <array>
#include <cstddef>
#include <vector>

class vtkPoints;

/** A k-d tree over a copy of the points, each node bounded by the box of
 * its points. A search visits nodes nearest box first and passes over every
 * node whose box lies farther than the nearest point found so far, so it is
 * exact (squared distances compared in double precision; of equally near
 * points the lowest index wins) and stays fast for points far outside the
 * set, where a search that prunes by splitting planes alone visits nearly
 * every node. */
class NearestPointSearch
{
public:
  explicit NearestPointSearch(vtkPoints * points);

  /** The index of the point nearest to x; the set must not be empty. */
  std::size_t
  FindNearest(const double x[3]) const;

private:
  using Point = std::array<double, 3>;
  struct Node
  {
    Point       low;
    Point       high;
    std::size_t begin; // the node's points: m_Order[begin, end)
    std::size_t end;
    std::size_t left; // 0 for a leaf: node 0 is the root, never a child
    std::size_t right;
  };

  std::size_t
  Build(std::size_t begin, std::size_t end);
  void
  Search(std::size_t node, const double x[3], double & best, std::size_t & nearest) const;
  double
  BoxDistance2(const Node & node, const double x[3]) const;

  std::vector<Point>       m_Points;
  std::vector<std::size_t> m_Order;
  std::vector<Node>        m_Nodes;
};

#endif
