/*
 * Compares two 3-D voxel grids part by part, reporting each part that differs as text printed with
 * just enough digits to show the difference, and normalises direction matrices whose columns carry
 * voxel sizes. CompareGrids checks size and start index exactly, then origin and voxel axes with
 * Near against a scale. Only when the axes differ does it work out whether spacing, direction or
 * both are to be named. ShowingPrecision picks one precision for both values of a part, which
 * NumbersText and DirectionText then use, so image and reference print alike.
 */
#include "ImageGrid.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace suite
{
namespace
{
bool
Near(double a, double b, double size)
{
  // The bound is relative to the largest of size and the two magnitudes, so values near 0 are
  // judged against size: with size 0.5, a = 0 and b = 3e-7 give a bound of 5e-7 and agree.
  return std::abs(a - b) <= GridTolerance * std::max({ size, std::abs(a), std::abs(b) });
}

std::string
NumbersText(const std::vector<double> & values, int precision)
{
  std::ostringstream text;
  text.precision(precision);
  text << "[";
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    text << (i ? ", " : "") << values[i];
  }
  text << "]";
  return text.str();
}

std::string
Number(double value, int precision)
{
  std::ostringstream text;
  text.precision(precision);
  text << value;
  return text.str();
}

// The fewest significant digits (6 at least) that print the numbers of two
// lists that differ beyond the tolerance (for sizes of at least `size`)
// differently.
int
ShowingPrecision(const std::vector<double> & a, const std::vector<double> & b, double size)
{
  // Precision only grows, so the result is the largest any differing pair needs; pairs within
  // tolerance add nothing.
  int precision = 6;
  for (std::size_t i = 0; i < a.size(); ++i)
  {
    if (Near(a[i], b[i], size))
    {
      continue;
    }
    // Digits are added until the two print differently, up to 17: 1000 and 1000.004 (apart beyond
    // the 1e-3 bound) both print "1000" at 6 digits and differ at 7.
    while (precision < 17 && Number(a[i], precision) == Number(b[i], precision))
    {
      ++precision;
    }
  }
  return precision;
}

std::vector<double>
DirectionValues(const GridImage::DirectionType & direction)
{
  std::vector<double> values;
  for (unsigned row = 0; row < 3; ++row)
  {
    for (unsigned column = 0; column < 3; ++column)
    {
      // Row by row, the same order DirectionText prints, so the chosen precision fits the printed
      // entries.
      values.push_back(direction(row, column));
    }
  }
  return values;
}

template<typename TVector>
std::vector<double>
Values(const TVector & vector)
{
  return std::vector<double>(vector.Begin(), vector.End());
}

GridDifference
Difference(const std::string &         part,
           const std::vector<double> & value,
           const std::vector<double> & reference,
           double                      size)
{
  const int precision = ShowingPrecision(value, reference, size);
  return { part, NumbersText(value, precision), NumbersText(reference, precision) };
}

GridDifference
DirectionDifference(const GridImage::DirectionType & value, const GridImage::DirectionType & reference)
{
  // Direction entries are compared at scale 1, whatever the spacing.
  const int precision = ShowingPrecision(DirectionValues(value), DirectionValues(reference), 1.0);
  return { "direction", DirectionText(value, precision), DirectionText(reference, precision) };
}
} // namespace

std::vector<GridDifference>
CompareGrids(const GridImage & image, const GridImage & reference)
{
  std::vector<GridDifference> differences;
  const auto &                region = image.GetLargestPossibleRegion();
  const auto &                referenceRegion = reference.GetLargestPossibleRegion();
  const auto                  text = [](const auto & value)
  {
    std::ostringstream stream;
    stream << value;
    return stream.str();
  };
  // Size and start index are integers and are compared exactly.
  if (region.GetSize() != referenceRegion.GetSize())
  {
    differences.push_back({ "size", text(region.GetSize()), text(referenceRegion.GetSize()) });
  }
  if (region.GetIndex() != referenceRegion.GetIndex())
  {
    differences.push_back({ "start index", text(region.GetIndex()), text(referenceRegion.GetIndex()) });
  }

  const auto & spacing = image.GetSpacing();
  const auto & referenceSpacing = reference.GetSpacing();
  // The smallest reference voxel size is the origin's scale, so an origin near 0 is still held to
  // a fraction of a voxel.
  const double voxel =
    std::min({ std::abs(referenceSpacing[0]), std::abs(referenceSpacing[1]), std::abs(referenceSpacing[2]) });
  bool originAgrees = true;
  for (unsigned row = 0; row < 3; ++row)
  {
    originAgrees = originAgrees && Near(image.GetOrigin()[row], reference.GetOrigin()[row], voxel);
  }
  if (!originAgrees)
  {
    differences.push_back(Difference("origin", Values(image.GetOrigin()), Values(reference.GetOrigin()), voxel));
  }

  // Each voxel axis is its direction column times its spacing: a grid may be
  // stored with its axes' lengths in the direction and the spacing 1, or
  // normalised, and is the same grid.
  const auto & direction = image.GetDirection();
  const auto & referenceDirection = reference.GetDirection();
  bool         axesAgree = true;
  for (unsigned column = 0; column < 3; ++column)
  {
    // The scale is the largest component of this axis in either grid: axes (2,0,0) and
    // (2.000001,0,0) give a bound of about 2e-6 and agree.
    double length = 0.0;
    for (unsigned row = 0; row < 3; ++row)
    {
      length = std::max({ length,
                          std::abs(direction(row, column) * spacing[column]),
                          std::abs(referenceDirection(row, column) * referenceSpacing[column]) });
    }
    for (unsigned row = 0; row < 3; ++row)
    {
      axesAgree = axesAgree && Near(direction(row, column) * spacing[column],
                                    referenceDirection(row, column) * referenceSpacing[column],
                                    length);
    }
  }
  if (!axesAgree)
  {
    bool spacingAgrees = true;
    bool directionAgrees = true;
    for (unsigned axis = 0; axis < 3; ++axis)
    {
      // Size 0 makes the spacing bound relative to the spacings themselves.
      spacingAgrees = spacingAgrees && Near(spacing[axis], referenceSpacing[axis], 0.0);
      for (unsigned row = 0; row < 3; ++row)
      {
        directionAgrees = directionAgrees && Near(direction(row, axis), referenceDirection(row, axis), 1.0);
      }
    }
    // Spacing is named when it differs, and also when the direction agrees, and the direction
    // likewise, so at least one part is always reported; when each agrees alone but their products
    // do not, both are printed.
    if (!spacingAgrees || directionAgrees)
    {
      differences.push_back(Difference("spacing", Values(spacing), Values(referenceSpacing), 0.0));
    }
    if (!directionAgrees || spacingAgrees)
    {
      differences.push_back(DirectionDifference(direction, referenceDirection));
    }
  }
  return differences;
}

bool
IsRotation(const GridImage::DirectionType & direction)
{
  for (unsigned a = 0; a < 3; ++a)
  {
    // Starting b at a tests each pair of columns once, with the diagonal checking unit length.
    for (unsigned b = a; b < 3; ++b)
    {
      double dot = 0.0;
      for (unsigned row = 0; row < 3; ++row)
      {
        dot += direction(row, a) * direction(row, b);
      }
      // The tolerance is absolute here, as entries of an orthonormal matrix are at most 1 in size.
      if (std::abs(dot - (a == b ? 1.0 : 0.0)) > GridTolerance)
      {
        return false;
      }
    }
  }
  return true;
}

bool
GetUnitAxes(const GridImage & grid, GridImage::SpacingType & spacing, GridImage::DirectionType & direction)
{
  spacing = grid.GetSpacing();
  direction = grid.GetDirection();
  bool changed = false;
  for (unsigned column = 0; column < 3; ++column)
  {
    double squares = 0.0;
    for (unsigned row = 0; row < 3; ++row)
    {
      squares += direction(row, column) * direction(row, column);
    }
    const double length = std::sqrt(squares);
    // The comparison is exact: a column of length 1 only to rounding is still renormalised, and a
    // zero column is left, having no direction to scale.
    if (length == 1.0 || length == 0.0)
    {
      continue;
    }
    changed = true;
    // Column (2,0,0) with spacing 0.5 becomes (1,0,0) with spacing 1.
    spacing[column] *= length;
    for (unsigned row = 0; row < 3; ++row)
    {
      direction(row, column) /= length;
    }
  }
  if (!changed)
  {
    spacing = grid.GetSpacing();
    direction = grid.GetDirection();
  }
  return changed;
}

std::string
DirectionText(const GridImage::DirectionType & direction, int precision)
{
  std::ostringstream text;
  text.precision(precision);
  text << "[";
  for (unsigned row = 0; row < 3; ++row)
  {
    text << (row ? ", [" : "[");
    for (unsigned column = 0; column < 3; ++column)
    {
      text << (column ? ", " : "") << direction(row, column);
    }
    text << "]";
  }
  text << "]";
  return text.str();
}
} // namespace suite
