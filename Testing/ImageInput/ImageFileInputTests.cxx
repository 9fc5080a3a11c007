// The image-input routine: damaged and non-3-D files are refused with a
// message naming the file; complete files read as the image library reads
// them; a 4-D file of one volume reads as its 3-D image, direction included.
#include "ImageDataCompleteness.h"
#include "ImageFileFixtures.h"
#include "ImageFileInput.h"
#include "RunProgram.h"

#include "itkImageFileReader.h"

#include "gtest/gtest.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using fixtures::ImageFileCase;
using fixtures::LabelImage;

template<typename TImage>
typename TImage::Pointer
ReadWithLibraryAlone(const std::string & path)
{
  auto reader = itk::ImageFileReader<TImage>::New();
  reader->SetFileName(path);
  reader->Update();
  return reader->GetOutput();
}

template<typename TImage>
std::vector<typename TImage::PixelType>
Voxels(const TImage * image)
{
  const auto * begin = image->GetBufferPointer();
  return std::vector<typename TImage::PixelType>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

template<typename TImage, typename TOther>
void
ExpectSameGeometry(const TImage * image, const TOther * expected, double tolerance)
{
  EXPECT_EQ(image->GetLargestPossibleRegion(), expected->GetLargestPossibleRegion());
  for (unsigned row = 0; row < 3; ++row)
  {
    EXPECT_NEAR(image->GetSpacing()[row], expected->GetSpacing()[row], tolerance) << "spacing " << row;
    EXPECT_NEAR(image->GetOrigin()[row], expected->GetOrigin()[row], tolerance) << "origin " << row;
    for (unsigned column = 0; column < 3; ++column)
    {
      EXPECT_NEAR(image->GetDirection()(row, column), expected->GetDirection()(row, column), tolerance)
        << "direction " << row << "," << column;
    }
  }
}

class ImageFileInput : public testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    sample = fixtures::ImageInputSample();
  }
  static void
  TearDownTestSuite()
  {
    sample = nullptr;
  }
  static LabelImage::Pointer sample;
};
LabelImage::Pointer ImageFileInput::sample;

TEST_F(ImageFileInput, RefusesEveryDamagedFileNamingItAndTheFault)
{
  const auto cases = fixtures::MakeDamagedImageFiles(fixtures::MakeTemporaryDirectory("ImageInputDamaged"));
  ASSERT_GE(cases.size(), 30u);
  for (const ImageFileCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    try
    {
      suite::ReadImageFile<LabelImage>(c.path);
      ADD_FAILURE() << c.path << " was read";
    }
    catch (const itk::ExceptionObject & exception)
    {
      const std::string description = exception.GetDescription();
      if (!c.reason.empty())
      {
        EXPECT_NE(description.find(c.path + ": " + c.reason), std::string::npos) << description;
        EXPECT_THROW(suite::CheckImageFile(c.path), itk::ExceptionObject);
      }
    }
  }
}

TEST_F(ImageFileInput, ReadsEveryCompleteFileAsTheLibraryDoes)
{
  const auto cases = fixtures::MakeCompleteImageFiles(fixtures::MakeTemporaryDirectory("ImageInputComplete"));
  for (const ImageFileCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(suite::CheckImageFile(c.path));
    LabelImage::Pointer image;
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(c.path));
    const LabelImage::Pointer plain = ReadWithLibraryAlone<LabelImage>(c.path);
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(sample.GetPointer()));
    ExpectSameGeometry(image.GetPointer(), plain.GetPointer(), 0.0);
    // Analyze 7.5 headers carry no oblique direction.
    if (c.name != "analyze-pair")
    {
      ExpectSameGeometry(image.GetPointer(), sample.GetPointer(), 1e-5);
    }

    // Voxels of another type are converted as the library converts them.
    using VolumeType = itk::Image<double, 3>;
    const VolumeType::Pointer volume = suite::ReadImageFile<VolumeType>(c.path);
    EXPECT_EQ(Voxels(volume.GetPointer()), Voxels(ReadWithLibraryAlone<VolumeType>(c.path).GetPointer()));
  }
}

TEST_F(ImageFileInput, ReadsAFourDimensionalFileOfOneVolumeAsItsImage)
{
  const auto cases = fixtures::MakeOneVolumeImageFiles(fixtures::MakeTemporaryDirectory("ImageInputOneVolume"));
  for (const ImageFileCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    LabelImage::Pointer image;
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(c.path));
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(sample.GetPointer()));
    ExpectSameGeometry(image.GetPointer(), sample.GetPointer(), 1e-5);
  }
}

TEST_F(ImageFileInput, LeavesAFileItCannotReadToTheLibrary)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ImageInputUnreadable");
  const std::string unknown = fixtures::WriteFile(folder + "/image.xyz", "not an image\n");
  EXPECT_NO_THROW(suite::CheckImageFile(unknown));
  EXPECT_THROW(suite::ReadImageFile<LabelImage>(unknown), itk::ExceptionObject);
}

// The NIfTI layer finds files by itself: "a.nii" before the "a.nii.gz" it is
// given, "b.img" beside "b.hdr.gz", the header "c.hdr" of a named
// "c.img.gz". The suite reads the file named and the partner of its pair
// (with the named file's compression), and nothing else.
TEST_F(ImageFileInput, ReadsTheFileNamedWhateverLiesBesideIt)
{
  const std::string   folder = fixtures::MakeTemporaryDirectory("ImageInputSiblings");
  const auto          path = [&folder](const std::string & name) { return folder + "/" + name; };
  LabelImage::Pointer other = fixtures::ImageInputSample();
  for (auto * voxel = other->GetBufferPointer();
       voxel != other->GetBufferPointer() + other->GetPixelContainer()->Size();
       ++voxel)
  {
    *voxel = *voxel ? 0 : 1;
  }
  // Another image of another size, for a header that would change the grid.
  LabelImage::Pointer larger = fixtures::Ball(12);
  const auto          rename = [&path](const std::string & from, const std::string & to)
  { ASSERT_EQ(0, std::rename(path(from).c_str(), path(to).c_str())); };
  const auto wholeOf = [&path](const std::string & name)
  { return fixtures::GzipDecompress(fixtures::ReadFile(path(name))); };

  fixtures::WriteLabelImage(sample, path("a.nii.gz"));
  fixtures::WriteLabelImage(other, path("a.nii"));
  fixtures::WriteLabelImage(sample, path("cut.nii.gz"));
  fixtures::WriteFile(path("cut.nii"), wholeOf("cut.nii.gz").substr(0, 2000));
  fixtures::WriteLabelImage(sample, path("b.hdr.gz"));
  fixtures::WriteLabelImage(other, path("o.hdr"));
  rename("o.img", "b.img");
  fixtures::WriteLabelImage(sample, path("c.hdr.gz"));
  fixtures::WriteLabelImage(larger, path("l.hdr"));
  rename("l.hdr", "c.hdr");
  // A header of mixed case goes with the data file of its own spelling,
  // "x.Hdr" with "x.Img", before "x.img"; and with "x.Img" alone.
  fixtures::WriteLabelImage(sample, path("m.hdr"));
  rename("m.hdr", "x.Hdr");
  rename("m.img", "x.Img");
  fixtures::WriteLabelImage(other, path("o2.hdr"));
  rename("o2.img", "x.img");
  fixtures::WriteLabelImage(sample, path("m.hdr"));
  rename("m.hdr", "y.hDR");
  rename("m.img", "y.iMG");
  // The reads' private folders go where TMPDIR says, and go again.
  const std::string temporary = fixtures::MakeTemporaryDirectory("ImageInputPrivate");
  const char *      tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  for (const char * name :
       { "a.nii.gz", "cut.nii.gz", "b.hdr.gz", "b.img.gz", "c.img.gz", "c.hdr.gz", "x.Hdr", "x.Img", "y.hDR" })
  {
    SCOPED_TRACE(name);
    LabelImage::Pointer image;
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(path(name)));
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(sample.GetPointer()));
    ExpectSameGeometry(image.GetPointer(), sample.GetPointer(), 1e-5);
  }
  EXPECT_TRUE(fixtures::FolderEntries(temporary).empty());
  if (tmpdir)
    setenv("TMPDIR", savedTmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// A read refused once its private folder is made (a pair whose data file
// cannot be opened: here a socket) leaves no folder behind.
TEST_F(ImageFileInput, ARefusedReadLeavesNoPrivateFolder)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ImageInputRefusedRead");
  fixtures::WriteLabelImage(sample, folder + "/pair.hdr");
  ASSERT_EQ(0, std::remove((folder + "/pair.img").c_str()));
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder + "/pair.img";
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(0, bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)));

  const std::string temporary = fixtures::MakeTemporaryDirectory("ImageInputRefusedPrivate");
  const char *      tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  EXPECT_THROW(suite::ReadImageFile<LabelImage>(folder + "/pair.hdr"), itk::ExceptionObject);
  EXPECT_TRUE(fixtures::FolderEntries(temporary).empty());
  if (tmpdir)
    setenv("TMPDIR", savedTmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  close(socketFd);
}

// A name the suite cannot read as named is refused, whatever lies beside it.
TEST_F(ImageFileInput, RefusesAMissingFileAFolderAndAPairWithoutItsPartner)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ImageInputMissing");
  const auto        path = [&folder](const std::string & name) { return folder + "/" + name; };
  fixtures::WriteLabelImage(sample, path("missing.nii"));
  ASSERT_EQ(0, mkdir(path("folder.nii.gz").c_str(), 0755));
  fixtures::WriteLabelImage(sample, path("alone.hdr"));
  std::remove(path("alone.img").c_str());
  fixtures::WriteLabelImage(sample, path("headless.hdr"));
  std::remove(path("headless.hdr").c_str());
  fixtures::WriteFile(path("detached.mhd"),
                      "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n"
                      "ElementDataFile = detached.raw\n");
  const struct
  {
    std::string name;
    std::string message;
  } cases[] = {
    { "missing.nii.gz", "missing.nii.gz: the file cannot be opened (No such file or directory)" },
    { "folder.nii.gz", "folder.nii.gz: a folder is not an image file" },
    { "alone.hdr", "alone.hdr: its data file is missing (no file " + path("alone.img") + ")" },
    { "headless.img", "headless.img: its header file is missing (no file " + path("headless.hdr") + ")" },
    { "detached.mhd", "detached.mhd: its data file is missing (no file " + path("detached.raw") + ")" },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    for (const bool readWhole : { false, true })
    {
      try
      {
        if (readWhole)
          suite::ReadImageFile<LabelImage>(path(c.name));
        else
          suite::CheckImageFile(path(c.name));
        ADD_FAILURE() << "not refused";
      }
      catch (const itk::ExceptionObject & exception)
      {
        EXPECT_NE(std::string(exception.GetDescription()).find(c.message), std::string::npos)
          << exception.GetDescription();
      }
    }
  }
}

// Header variants the files written by the library do not show.
TEST(ImageDataCompleteness, ReadsAByteSwappedNiftiHeader)
{
  unsigned char header[suite::NiftiHeaderBytes] = {};
  const auto    put16 = [&](std::size_t at, unsigned value)
  {
    header[at] = static_cast<unsigned char>(value >> 8);
    header[at + 1] = static_cast<unsigned char>(value);
  };
  header[2] = 0x01; // 348, big-endian
  header[3] = 0x5c;
  put16(40, 3);
  put16(42, 100);
  put16(44, 200);
  put16(46, 300);
  put16(70, 512);     // unsigned short
  header[108] = 0x43; // 352.0f, big-endian
  header[109] = 0xb0;
  std::memcpy(header + 344, "n+1", 4);
  suite::NiftiDataLayout layout;
  ASSERT_EQ(suite::ParseNiftiHeader(header, sizeof(header), layout), suite::HeaderParse::Parsed);
  EXPECT_TRUE(layout.singleFile);
  EXPECT_EQ(layout.dataOffset, 352u);
  EXPECT_EQ(layout.dataBytes, 100u * 200u * 300u * 2u);

  // Seven axes of 32767 voxels of 32 bytes overflow 64 bits.
  put16(40, 7);
  for (std::size_t axis = 1; axis <= 7; ++axis)
  {
    put16(40 + 2 * axis, 32767);
  }
  put16(70, 2048);
  ASSERT_EQ(suite::ParseNiftiHeader(header, sizeof(header), layout), suite::HeaderParse::Parsed);
  EXPECT_TRUE(layout.tooLarge);
}

TEST(ImageDataCompleteness, LeavesMetaImageVariantsItCannotSizeUnchecked)
{
  const std::string common = "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\n";
  struct Case
  {
    const char *       name;
    std::string        header;
    suite::HeaderParse expected;
  };
  const Case cases[] = {
    { "local", common + "ElementType = MET_SHORT\nElementDataFile = LOCAL\n", suite::HeaderParse::Parsed },
    { "width varies", common + "ElementType = MET_LONG\nElementDataFile = LOCAL\n", suite::HeaderParse::Unsupported },
    { "text voxels",
      common + "BinaryData = False\nElementType = MET_SHORT\nElementDataFile = LOCAL\n",
      suite::HeaderParse::Unsupported },
    { "no data line", common + "ElementType = MET_SHORT\n", suite::HeaderParse::Short },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    suite::MetaImageDataLayout layout;
    EXPECT_EQ(suite::ParseMetaImageHeader(c.header + "binary data", layout), c.expected);
    if (c.expected == suite::HeaderParse::Parsed)
    {
      EXPECT_EQ(layout.dataBytes, 128u);
      EXPECT_EQ(layout.headerBytes, c.header.size());
    }
  }
}
} // namespace
