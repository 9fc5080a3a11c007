// Which file a name leads to: links, "." and "..", hard links and names
// relative to the working directory seen through, for files that exist and
// for files not yet written.
#include "FileIdentity.h"

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(FileIdentity, NamesOfOneFileAreOneFileAndOthersAreNot)
{
  namespace fs = std::filesystem;
  const std::string folder = fs::canonical(fixtures::MakeTemporaryDirectory("FileIdentity")).string();
  const std::string file = fixtures::WriteFile(folder + "/x.vtk", "x");
  fixtures::WriteFile(folder + "/y.vtk", "x");
  fs::create_directory(folder + "/sub");
  fs::create_directory(folder + "/real");
  fs::create_symlink(file, folder + "/link.vtk");
  fs::create_directory_symlink(folder + "/real", folder + "/folderLink");
  fs::create_hard_link(file, folder + "/hard.vtk");
  const std::string relative = fs::relative(file, fs::current_path()).string();

  const struct
  {
    std::string a, b;
    bool        same;
  } cases[] = {
    { file, folder + "/./sub/../x.vtk", true },
    { file, folder + "/missing/../x.vtk", true },
    { file, folder + "/link.vtk", true },
    { file, folder + "/hard.vtk", true },
    { file, relative, true },
    { folder + "/new.txt", folder + "/sub/../new.txt", true },
    { folder + "/new.txt", folder + "/missing/../new.txt", true },
    { folder + "/folderLink/new.txt", folder + "/real/new.txt", true },
    { folder + "/folderLink/../new.txt", folder + "/new.txt", true },
    { file, folder + "/y.vtk", false },
    { file, folder + "/sub/x.vtk", false },
    { file, folder + "/new.txt", false },
    { folder + "/new.txt", folder + "/other.txt", false },
    { folder + "/sub/new.txt", folder + "/real/new.txt", false },
  };
  for (const auto & c : cases)
  {
    EXPECT_EQ(IsSameFile(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(IsSameFile(c.b, c.a), c.same) << c.b << " | " << c.a;
  }

  // Names relative to the working directory, of files there and not yet there.
  const fs::path workingDirectory = fs::current_path();
  fs::current_path(folder);
  EXPECT_TRUE(IsSameFile("x.vtk", file));
  EXPECT_TRUE(IsSameFile("new.txt", folder + "/new.txt"));
  EXPECT_TRUE(IsSameFile("missing/../new.txt", "./new.txt"));
  EXPECT_FALSE(IsSameFile("new.txt", "sub/new.txt"));
  fs::current_path(workingDirectory);
}
