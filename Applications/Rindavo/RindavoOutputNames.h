// Rindavo's output file names, derived from its input names.
#ifndef RindavoOutputNames_h
#define RindavoOutputNames_h

#include <string>

/** `name` with the last '.' of its file part (after the last '/') and up to
 * four characters after that '.' replaced by `replacement`; characters beyond
 * those four are kept ("thick.image" and "_attr.txt" give "thick_attr.txte").
 * A file part without '.' gets `replacement` appended. */
std::string
ReplaceExtension(const std::string & name, const std::string & replacement);

/** The surface extracted from a label image: "labels.nii.gz" gives
 * "labels.nii.vtk". */
std::string
GetSurfaceFileName(const std::string & labelImageName);
/** The smoothed thickness map: "thick.nrrd" gives "thick_smooth.nrrd". */
std::string
GetSmoothFileName(const std::string & thicknessImageName);
/** The sampled thickness: "thick.nrrd" gives "thick_attr.txt". */
std::string
GetAttributeFileName(const std::string & thicknessImageName);

#endif
