/**
 * @class   vtkFastThinPlateSplineTransform
 * @brief   vtkThinPlateSplineTransform whose landmark system is solved by a
 *          dense LU factorisation
 *
 * The warp is vtkThinPlateSplineTransform's own: the same basis, the same
 * weights, evaluated by the same code. Only the solve of the (N+4) x (N+4)
 * landmark system in InternalUpdate differs. For the R basis with sigma 1
 * (the 3-D thin-plate spline) the system is solved by an LU factorisation
 * with partial pivoting on landmarks centred and scaled to unit size, which
 * takes a fraction of a second at a thousand landmarks where the base class
 * takes most of a minute.
 *
 * The base class's own solve runs instead whenever the dense one could give
 * a different transform: another basis or sigma, unequal or fewer than four
 * landmarks, a singular or badly conditioned system (coincident, collinear or
 * coplanar source landmarks), a solution that is not finite or does not
 * satisfy the system, and a nearly singular linear part, which the base class
 * regularises (coplanar target landmarks).
 */
#ifndef vtkFastThinPlateSplineTransform_h
#define vtkFastThinPlateSplineTransform_h

#include <vtkThinPlateSplineTransform.h>

#include <vector>

class vtkFastThinPlateSplineTransform : public vtkThinPlateSplineTransform
{
public:
  static vtkFastThinPlateSplineTransform *
  New();
  vtkTypeMacro(vtkFastThinPlateSplineTransform, vtkThinPlateSplineTransform);
  void
  PrintSelf(ostream & os, vtkIndent indent) override;

  vtkAbstractTransform *
  MakeTransform() override;

  /** Whether the last update solved the system by the dense factorisation
   * (false: by the base class). */
  vtkGetMacro(DenseSolveUsed, bool);

  vtkFastThinPlateSplineTransform(const vtkFastThinPlateSplineTransform &) = delete;
  void
  operator=(const vtkFastThinPlateSplineTransform &) = delete;

protected:
  vtkFastThinPlateSplineTransform() = default;
  ~vtkFastThinPlateSplineTransform() override;

  void
  InternalUpdate() override;
  void
  InternalDeepCopy(vtkAbstractTransform * transform) override;

private:
  // Fills DenseWeights with the (N+4) x 3 weights in the base class's row
  // order (N landmark rows, the constant row, the x, y and z rows); false
  // when the dense solve does not apply or cannot be trusted.
  bool
  SolveDense();

  // Hands MatrixW and NumberOfPoints back to the base class's own state, as
  // its solve, deep copy and destructor expect to find them.
  void
  RestoreBaseMatrix();

  std::vector<double>   DenseWeights;
  std::vector<double *> DenseRows;
  bool                  DenseSolveUsed = false;
  double **             BaseMatrixW = nullptr;
  int                   BaseNumberOfPoints = 0;
};

#endif
