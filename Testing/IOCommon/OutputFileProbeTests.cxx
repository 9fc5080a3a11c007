#include "OutputFileProbe.h"

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <string>

// The probe answers without leaving a trace: a file it had to create is gone
// again, an existing file keeps its contents, and a folder that does not
// exist is refused.
TEST(OutputFileProbe, AnswersWithoutLeavingATrace)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("OutputFileProbe");

  const std::string fresh = folder + "/fresh.nrrd";
  EXPECT_TRUE(CanOpenForWriting(fresh));
  EXPECT_FALSE(fixtures::FileExists(fresh));

  const std::string existing = fixtures::WriteFile(folder + "/existing.nii", "kept contents\n");
  EXPECT_TRUE(CanOpenForWriting(existing));
  EXPECT_EQ(fixtures::ReadFile(existing), "kept contents\n");

  EXPECT_FALSE(CanOpenForWriting(folder + "/no-such-folder/out.nrrd"));
  EXPECT_FALSE(fixtures::FileExists(folder + "/no-such-folder/out.nrrd"));
}
