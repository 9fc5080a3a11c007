#include "vtkFastThinPlateSplineTransform.h"

#include <vtkObjectFactory.h>
#include <vtkPoints.h>

#include "itk_eigen.h"
#include ITK_EIGEN(Core)
#include ITK_EIGEN(LU)
#include ITK_EIGEN(SVD)

#include <cmath>

vtkStandardNewMacro(vtkFastThinPlateSplineTransform);

namespace
{
// Below this reciprocal condition number of the scaled landmark system the
// dense solution is not trusted. Well-spread landmarks stay many orders of
// magnitude above it; coincident or coplanar ones fall to rounding level.
constexpr double MinimumReciprocalCondition = 1e-12;

// Largest backward error of the solution accepted, relative to the sizes of
// the system and of the right-hand side.
constexpr double MaximumRelativeResidual = 1e-10;

// The base class regularises a (numerically) singular linear part, which
// moves the warp off the exact solution; well below this ratio of its
// smallest to its largest singular value the base class's solve decides.
constexpr double MinimumLinearPartRatio = 1e-8;
} // namespace

vtkFastThinPlateSplineTransform::~vtkFastThinPlateSplineTransform()
{
  this->RestoreBaseMatrix();
}

void
vtkFastThinPlateSplineTransform::PrintSelf(ostream & os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "DenseSolveUsed: " << (this->DenseSolveUsed ? "On" : "Off") << "\n";
}

vtkAbstractTransform *
vtkFastThinPlateSplineTransform::MakeTransform()
{
  return vtkFastThinPlateSplineTransform::New();
}

void
vtkFastThinPlateSplineTransform::RestoreBaseMatrix()
{
  if (this->DenseSolveUsed)
  {
    this->MatrixW = this->BaseMatrixW;
    this->NumberOfPoints = this->BaseNumberOfPoints;
    this->BaseMatrixW = nullptr;
    this->BaseNumberOfPoints = 0;
    this->DenseSolveUsed = false;
  }
}

void
vtkFastThinPlateSplineTransform::InternalDeepCopy(vtkAbstractTransform * transform)
{
  this->RestoreBaseMatrix();
  this->Superclass::InternalDeepCopy(transform);
}

void
vtkFastThinPlateSplineTransform::InternalUpdate()
{
  this->RestoreBaseMatrix();
  if (!this->SolveDense())
  {
    this->Superclass::InternalUpdate();
    return;
  }
  // The base class keeps whatever it allocated itself, untouched, until it
  // solves again or is destroyed.
  this->BaseMatrixW = this->MatrixW;
  this->BaseNumberOfPoints = this->NumberOfPoints;
  const std::size_t rows = this->DenseWeights.size() / 3;
  this->DenseRows.resize(rows);
  for (std::size_t r = 0; r < rows; ++r)
  {
    this->DenseRows[r] = this->DenseWeights.data() + 3 * r;
  }
  this->MatrixW = this->DenseRows.data();
  this->NumberOfPoints = static_cast<int>(rows - 4);
  this->DenseSolveUsed = true;
}

bool
vtkFastThinPlateSplineTransform::SolveDense()
{
  if (this->Basis != VTK_RBF_R || this->Sigma != 1.0 || !this->SourceLandmarks || !this->TargetLandmarks)
  {
    return false;
  }
  const vtkIdType n = this->SourceLandmarks->GetNumberOfPoints();
  if (n < 4 || n != this->TargetLandmarks->GetNumberOfPoints())
  {
    return false;
  }

  // Centred and scaled to unit root-mean-square radius, so that the
  // conditioning test does not depend on the units of the coordinates.
  Eigen::MatrixXd source(n, 3);
  for (vtkIdType i = 0; i < n; ++i)
  {
    double p[3];
    this->SourceLandmarks->GetPoint(i, p);
    source.row(i) << p[0], p[1], p[2];
  }
  const Eigen::RowVector3d centre = source.colwise().mean();
  source.rowwise() -= centre;
  const double scale = std::sqrt(source.squaredNorm() / static_cast<double>(n));
  if (!(scale > 0.0) || !std::isfinite(scale))
  {
    return false;
  }
  source /= scale;

  //  [ K  P ] [ W ]   [ V ]     K(i,j) = |q_i - q_j|,  P(i,:) = [1 q_i]
  //  [ P' 0 ] [ A ] = [ 0 ]
  const Eigen::Index size = n + 4;
  Eigen::MatrixXd    system = Eigen::MatrixXd::Zero(size, size);
  Eigen::MatrixXd    targets = Eigen::MatrixXd::Zero(size, 3);
  for (Eigen::Index j = 0; j < n; ++j)
  {
    for (Eigen::Index i = j + 1; i < n; ++i)
    {
      const double r = (source.row(i) - source.row(j)).norm();
      system(i, j) = r;
      system(j, i) = r;
    }
    system(j, n) = system(n, j) = 1.0;
    for (Eigen::Index d = 0; d < 3; ++d)
    {
      system(j, n + 1 + d) = system(n + 1 + d, j) = source(j, d);
    }
    double t[3];
    this->TargetLandmarks->GetPoint(j, t);
    targets.row(j) << t[0], t[1], t[2];
  }
  if (!targets.allFinite())
  {
    return false;
  }

  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(system);
  if (!(lu.rcond() >= MinimumReciprocalCondition))
  {
    return false;
  }
  const Eigen::MatrixXd solution = lu.solve(targets);
  if (!solution.allFinite())
  {
    return false;
  }
  const double residual = (system * solution - targets).lpNorm<Eigen::Infinity>();
  const double reference =
    system.lpNorm<Eigen::Infinity>() * solution.lpNorm<Eigen::Infinity>() + targets.lpNorm<Eigen::Infinity>();
  if (!(residual <= MaximumRelativeResidual * reference))
  {
    return false;
  }

  // Back to the landmarks' own coordinates:
  //   f(x) = sum_i (w_i / s) |x - p_i| + (a - c A / s) + x A / s.
  const Eigen::Matrix3d                   linear = solution.bottomRows(3) / scale;
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(linear);
  const Eigen::Vector3d                   singular = svd.singularValues();
  if (!(singular(2) > MinimumLinearPartRatio * singular(0)))
  {
    return false;
  }
  const Eigen::RowVector3d constant = solution.row(n) - centre * linear;

  this->DenseWeights.resize(static_cast<std::size_t>(3 * size));
  for (Eigen::Index i = 0; i < n; ++i)
  {
    for (Eigen::Index d = 0; d < 3; ++d)
    {
      this->DenseWeights[static_cast<std::size_t>(3 * i + d)] = solution(i, d) / scale;
    }
  }
  for (Eigen::Index d = 0; d < 3; ++d)
  {
    this->DenseWeights[static_cast<std::size_t>(3 * n + d)] = constant(d);
    for (Eigen::Index row = 0; row < 3; ++row)
    {
      this->DenseWeights[static_cast<std::size_t>(3 * (n + 1 + row) + d)] = linear(row, d);
    }
  }
  return true;
}
