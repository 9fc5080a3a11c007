// Rindavo's output names, derived from its input names.
#include "RindavoOutputNames.h"

#include <gtest/gtest.h>

#include <string>

// The part of the name after the last dot, up to four characters, is replaced. "seg.labels" drops
// ".labe" and keeps "ls", giving "seg.vtkls", "seg_attr.txtls" and "seg_smooth.nrrdls";
// "brain.nii.gz" drops only ".gz".
TEST(RindavoOutputNames, FollowTheLastDotOfTheFileNameUpToFourCharacters)
{
  struct Case
  {
    const char * input;
    const char * surface;
    const char * attributes;
    const char * smoothed;
  };
  for (const Case & test : {
         Case{ "labels.nrrd", "labels.vtk", "labels_attr.txt", "labels_smooth.nrrd" },
         Case{ "brain.nii.gz", "brain.nii.vtk", "brain.nii_attr.txt", "brain.nii_smooth.nrrd" },
         Case{ "seg.labels", "seg.vtkls", "seg_attr.txtls", "seg_smooth.nrrdls" },
         Case{ "thick.image", "thick.vtke", "thick_attr.txte", "thick_smooth.nrrde" },
         Case{ "a.b", "a.vtk", "a_attr.txt", "a_smooth.nrrd" },
         Case{ "ends.", "ends.vtk", "ends_attr.txt", "ends_smooth.nrrd" },
         // A dot in a folder name is not an extension; no dot at all: appended.
         Case{ "/data/subject.01/thick",
               "/data/subject.01/thick.vtk",
               "/data/subject.01/thick_attr.txt",
               "/data/subject.01/thick_smooth.nrrd" },
         Case{ "run.2/t.nrrd", "run.2/t.vtk", "run.2/t_attr.txt", "run.2/t_smooth.nrrd" },
         Case{ "thickness", "thickness.vtk", "thickness_attr.txt", "thickness_smooth.nrrd" },
       })
  {
    // The surface name puts ".vtk" where that part was, the attribute name puts "_attr.txt" there,
    // and the smoothed map name "_smooth.nrrd".
    EXPECT_EQ(GetSurfaceFileName(test.input), test.surface) << test.input;
    EXPECT_EQ(GetAttributeFileName(test.input), test.attributes) << test.input;
    EXPECT_EQ(GetSmoothFileName(test.input), test.smoothed) << test.input;
  }
}
