// The image-input routine: damaged and non-3-D files are refused with a
// message naming the file; complete files read as the image library reads
// them; a 4-D file of one volume reads as its 3-D image, direction included.
#include "ImageDataCompleteness.h"
#include "ImageFileFixtures.h"
#include "ImageFileInput.h"
#include "NiftiFixtures.h"
#include "RunProgram.h"

#include "itkImageFileReader.h"

#include "gtest/gtest.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using fixtures::ImageFileCase;
using fixtures::LabelImage;

// A plain library read without the suite's checks: the reference that a read through the suite
// must match.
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
  // Copies the buffered voxels into a vector, so whole images compare in one EXPECT_EQ and a
  // failure prints both.
  const auto * begin = image->GetBufferPointer();
  return std::vector<typename TImage::PixelType>(begin, begin + image->GetBufferedRegion().GetNumberOfPixels());
}

template<typename TImage, typename TOther>
void
ExpectSameGeometry(const TImage * image, const TOther * expected, double tolerance)
{
  // Regions compare exactly, spacing, origin and direction within `tolerance`. Two template
  // parameters let images of different pixel types be compared.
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
    // Built once for the suite and released in TearDownTestSuite, so every test compares against
    // the same sample that the fixtures write.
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
  // Guards against a generator returning too few cases, which would let the loop pass vacuously.
  ASSERT_GE(cases.size(), 30u);
  for (const ImageFileCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    try
    {
      // Every damaged case must throw; a read that returns is a failure.
      suite::ReadImageFile<LabelImage>(c.path);
      ADD_FAILURE() << c.path << " was read";
    }
    catch (const itk::ExceptionObject & exception)
    {
      const std::string description = exception.GetDescription();
      // An empty reason accepts any refusal. Otherwise the description must contain "<path>:
      // <reason>", and the check alone, without the read, must refuse too.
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
    // The check alone must accept each complete file before the full read.
    EXPECT_NO_THROW(suite::CheckImageFile(c.path));
    LabelImage::Pointer image;
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(c.path));
    const LabelImage::Pointer plain = ReadWithLibraryAlone<LabelImage>(c.path);
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(sample.GetPointer()));
    // Geometry must match the plain library read exactly, with zero tolerance.
    ExpectSameGeometry(image.GetPointer(), plain.GetPointer(), 0.0);
    // Analyze 7.5 headers carry no oblique direction.
    if (c.name != "analyze-pair")
    {
      // Against the sample itself, a small tolerance allows for what the formats store.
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
    // ASSERT ends the test at the first file that fails to read, since the later checks need the
    // image.
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(c.path));
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(sample.GetPointer()));
    ExpectSameGeometry(image.GetPointer(), sample.GetPointer(), 1e-5);
  }
}

TEST_F(ImageFileInput, LeavesAFileItCannotReadToTheLibrary)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ImageInputUnreadable");
  const std::string unknown = fixtures::WriteFile(folder + "/image.xyz", "not an image\n");
  // An unknown format passes the check untouched; only the library's own read fails.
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
  // Inverts the mask (nonzero voxels become 0, zero voxels 1), so voxels taken from the wrong file
  // always differ from the sample.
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
  // "a.nii" beside "a.nii.gz" holds the inverted voxels; reading "a.nii.gz" must not pick it up.
  fixtures::WriteLabelImage(other, path("a.nii"));
  fixtures::WriteLabelImage(sample, path("cut.nii.gz"));
  // cut.nii is a truncated uncompressed sibling: the first 2000 bytes of the inflated cut.nii.gz.
  fixtures::WriteFile(path("cut.nii"), wholeOf("cut.nii.gz").substr(0, 2000));
  fixtures::WriteLabelImage(sample, path("b.hdr.gz"));
  fixtures::WriteLabelImage(other, path("o.hdr"));
  // An uncompressed, inverted b.img now lies beside the gzip pair b.hdr.gz and b.img.gz.
  rename("o.img", "b.img");
  fixtures::WriteLabelImage(sample, path("c.hdr.gz"));
  fixtures::WriteLabelImage(larger, path("l.hdr"));
  // c.hdr describes the larger ball and lies beside c.hdr.gz, the header that belongs to c.img.gz.
  rename("l.hdr", "c.hdr");
  // A header of mixed case goes with the data file of its own spelling,
  // "x.Hdr" with "x.Img", before "x.img"; and with "x.Img" alone.
  fixtures::WriteLabelImage(sample, path("m.hdr"));
  rename("m.hdr", "x.Hdr");
  rename("m.img", "x.Img");
  fixtures::WriteLabelImage(other, path("o2.hdr"));
  // x.img holds inverted voxels, so reading x.Hdr must take x.Img instead.
  rename("o2.img", "x.img");
  fixtures::WriteLabelImage(sample, path("m.hdr"));
  rename("m.hdr", "y.hDR");
  // y.hDR has only y.iMG beside it.
  rename("m.img", "y.iMG");
  // The reads' private folders go where TMPDIR says, and go again.
  const std::string temporary = fixtures::MakeTemporaryDirectory("ImageInputPrivate");
  const char *      tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir ? tmpdir : "";
  // TMPDIR points at an empty folder, so the test can see that every private folder made during
  // the reads is removed again.
  setenv("TMPDIR", temporary.c_str(), 1);
  for (const char * name :
       { "a.nii.gz", "cut.nii.gz", "b.hdr.gz", "b.img.gz", "c.img.gz", "c.hdr.gz", "x.Hdr", "x.Img", "y.hDR" })
  {
    SCOPED_TRACE(name);
    LabelImage::Pointer image;
    // Each name, header or data file of a pair, must read as the sample.
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(path(name)));
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(sample.GetPointer()));
    ExpectSameGeometry(image.GetPointer(), sample.GetPointer(), 1e-5);
  }
  EXPECT_TRUE(fixtures::FolderEntries(temporary).empty());
  // Restores TMPDIR as it was, unsetting it if it was unset.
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
  // Removes the data file to make room for a socket at the same path.
  ASSERT_EQ(0, std::remove((folder + "/pair.img").c_str()));
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder + "/pair.img";
  // sun_path is a fixed-size array; the length check keeps strcpy inside it.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  // bind creates the socket file at pair.img, so the data file exists but is not a regular file.
  ASSERT_EQ(0, bind(socketFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)));

  const std::string temporary = fixtures::MakeTemporaryDirectory("ImageInputRefusedPrivate");
  const char *      tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  EXPECT_THROW(suite::ReadImageFile<LabelImage>(folder + "/pair.hdr"), itk::ExceptionObject);
  // The refused read must leave the TMPDIR folder empty.
  EXPECT_TRUE(fixtures::FolderEntries(temporary).empty());
  if (tmpdir)
    setenv("TMPDIR", savedTmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  // Closed only after TMPDIR is restored.
  close(socketFd);
}

// A name the suite cannot read as named is refused, whatever lies beside it,
// and so is a file whose orientation cannot be read; every refusal names the
// file.
TEST_F(ImageFileInput, RefusesAMissingFileAFolderAPairWithoutItsPartnerAndAnUnreadableOrientation)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ImageInputMissing");
  const auto        path = [&folder](const std::string & name) { return folder + "/" + name; };
  // Only missing.nii exists, but missing.nii.gz is asked for; the read must not fall back to the
  // sibling.
  fixtures::WriteLabelImage(sample, path("missing.nii"));
  // A folder given an image file's name.
  ASSERT_EQ(0, mkdir(path("folder.nii.gz").c_str(), 0755));
  fixtures::WriteLabelImage(sample, path("alone.hdr"));
  // alone.hdr stays without its .img. Below, headless.img stays without its .hdr.
  std::remove(path("alone.img").c_str());
  fixtures::WriteLabelImage(sample, path("headless.hdr"));
  std::remove(path("headless.hdr").c_str());
  // A header whose detached data file, detached.raw, is never written.
  fixtures::WriteFile(path("detached.mhd"),
                      "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n"
                      "ElementDataFile = detached.raw\n");
  // A sheared sform and no qform; a MetaImage matrix without a third axis.
  fixtures::NiftiFields sheared;
  sheared.sizes = { 2, 2, 2 };
  sheared.sformCode = 1;
  // Row 0 mixes x and y by 0.5, a shear, and with qform code left 0 the sform is the only
  // transform.
  sheared.srow = { { { 1, 0.5f, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } } };
  fixtures::WriteNiftiFile(path("sheared.nii"), sheared, std::string(16, '\0'));
  // The third row of TransformMatrix is all zero, making the direction singular. The 8 bytes fill
  // a 2 by 2 by 2 image of one-byte voxels.
  fixtures::WriteFile(path("singular.mha"),
                      "ObjectType = Image\nNDims = 3\nTransformMatrix = 1 0 0 0 1 0 0 0 0\nDimSize = 2 2 2\n"
                      "ElementType = MET_UCHAR\nElementDataFile = LOCAL\n" +
                        std::string(8, '\0'));
  const struct
  {
    std::string name;
    std::string message;
  } cases[] = {
    { "sheared.nii", "sheared.nii: its orientation cannot be read (its header's only transform is an sform" },
    { "singular.mha", "singular.mha: its orientation cannot be read (the direction matrix" },
    { "missing.nii.gz", "missing.nii.gz: the file cannot be opened (No such file or directory)" },
    { "folder.nii.gz", "folder.nii.gz: a folder is not an image file" },
    { "alone.hdr", "alone.hdr: its data file is missing (no file " + path("alone.img") + ")" },
    { "headless.img", "headless.img: its header file is missing (no file " + path("headless.hdr") + ")" },
    { "detached.mhd", "detached.mhd: its data file is missing (no file " + path("detached.raw") + ")" },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each case goes through the check alone and through a full read; both must fail with the
    // message that names the file.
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

// Voxels as the file stores them, scaled only where the format says so: the
// values a file written by other software holds, whatever the format.
TEST_F(ImageFileInput, ReadsTheVoxelValuesTheFileHolds)
{
  const std::string         folder = fixtures::MakeTemporaryDirectory("ImageInputValues");
  const double              nan = std::numeric_limits<double>::quiet_NaN();
  const double              inf = std::numeric_limits<double>::infinity();
  // Eight values for the eight voxels of a 2 by 2 by 2 image.
  const std::vector<double> special = { 1.0, nan, inf, -inf, 2.5, 0.0, -0.5, 3.0 };
  const std::vector<double> counting = { 0, 1, 2, 3, 4, 5, 6, 7 };
  const auto                floats = [](const std::vector<double> & values, bool bigEndian)
  { return fixtures::StoredBytes(std::vector<float>(values.begin(), values.end()), bigEndian); };
  const auto shorts = [](const std::vector<double> & values)
  { return fixtures::StoredBytes(std::vector<std::int16_t>(values.begin(), values.end())); };
  struct Case
  {
    std::string         name;
    std::string         file;
    int                 datatype;
    std::string         voxels;
    float               slope;
    float               intercept;
    std::string         magic;
    bool                bigEndian;
    std::vector<double> expected;
  };
  // A slope of 0 or NaN means no scaling, so those files keep 0 to 7 whatever the intercept. Slope
  // 2 with intercept 1 maps v to 2v + 1, 0 to 1 and 7 to 15. On floats, NaN and the infinities
  // survive scaling, 2.5 becomes 5 and -0.5 becomes -1.
  const Case cases[] = {
    { "float NaN and infinities", "f.nii.gz", 16, floats(special, false), 0, 0, "n+1", false, special },
    { "double NaN and infinities", "d.nii", 64, fixtures::StoredBytes(special), 1, 0, "n+1", false, special },
    { "float of the other byte order", "b.nii", 16, floats(special, true), 0, 0, "n+1", true, special },
    { "float NIfTI pair", "p.hdr", 16, floats(special, false), 0, 0, "ni1", false, special },
    { "float Analyze pair", "a.hdr", 16, floats(special, false), 0, 0, "", false, special },
    { "slope 0 and an intercept", "s0.nii", 4, shorts(counting), 0, 5, "n+1", false, counting },
    { "slope NaN and an intercept", "sn.nii", 4, shorts(counting), static_cast<float>(nan), 1, "n+1", false, counting },
    { "slope 2 and intercept 1", "s2.nii", 4, shorts(counting), 2, 1, "n+1", false, { 1, 3, 5, 7, 9, 11, 13, 15 } },
    { "slope 2 on NaN", "s2f.nii", 16, floats(special, false), 2, 0, "n+1", false, { 2, nan, inf, -inf, 5, 0, -1, 6 } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    fixtures::NiftiFields fields;
    fields.sizes = { 2, 2, 2 };
    fields.datatype = c.datatype;
    // Eight voxels, so the bytes per voxel are the size over 8; 32 float bytes give 4 and bitpix
    // 32.
    const std::size_t bytesPerVoxel = c.voxels.size() / 8;
    fields.bitpix = static_cast<int>(8 * bytesPerVoxel);
    fields.sclSlope = c.slope;
    fields.sclInter = c.intercept;
    fields.magic = c.magic;
    fields.bigEndian = c.bigEndian;
    // The Analyze pair, with an empty magic, has no qform. Single files start their voxels at 352,
    // pairs at 0 in their .img.
    fields.qformCode = c.magic.empty() ? 0 : 1;
    fields.voxOffset = c.magic == "n+1" ? 352 : 0;
    const std::string path = folder + "/" + c.file;
    fixtures::WriteNiftiFile(path, fields, c.voxels);

    using VolumeType = itk::Image<double, 3>;
    VolumeType::Pointer volume;
    ASSERT_NO_THROW(volume = suite::ReadImageFile<VolumeType>(path));
    const std::vector<double> values = Voxels(volume.GetPointer());
    ASSERT_EQ(values.size(), c.expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
      // NaN compares unequal to itself, so NaN voxels are checked with isnan.
      if (std::isnan(c.expected[i]))
        EXPECT_TRUE(std::isnan(values[i])) << "voxel " << i << ": " << values[i];
      else
        EXPECT_EQ(values[i], c.expected[i]) << "voxel " << i;
    }
  }
}

// A NIfTI file of one slice lies where its header's qform or sform puts it,
// third axis included: where the image library puts the same header as a
// 3-D file of one slice.
TEST_F(ImageFileInput, ReadsASliceWhereItsHeaderPutsIt)
{
  const std::string folder = fixtures::MakeTemporaryDirectory("ImageInputSlice");
  // Half of 30 degrees in radians, pi / 12.
  const double      half = 0.2617993877991494; // half of a 30 degree turn
  // A quaternion of (b, 0, 0), with b the sine of 15 degrees, rotates 30 degrees about x; cosine
  // and sine are those of 30 degrees.
  const float       b = static_cast<float>(std::sin(half));
  const float       cosine = static_cast<float>(std::cos(2 * half));
  const float       sine = static_cast<float>(std::sin(2 * half));
  struct Case
  {
    std::string name;
    int         qformCode;
    int         sformCode;
    float       qfac;
  };
  const Case cases[] = {
    { "qform", 1, 0, 1 },
    { "left-handed qform", 1, 0, -1 },
    { "sform", 0, 2, 1 },
    { "qform and a scanner sform", 2, 1, 1 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    fixtures::NiftiFields fields;
    fields.sizes = { 4, 3 };
    // pixdim[0] is qfac, where -1 flips the third axis in the left-handed case; the voxel sizes
    // are 1.5, 2 and 3.
    fields.pixdim = { c.qfac, 1.5f, 2.0f, 3.0f, 1, 1, 1, 1 };
    fields.qformCode = c.qformCode;
    fields.sformCode = c.sformCode;
    // The qform: turned 30 degrees about x, its slice at z = 7 mm; the
    // sform: the same turn about x, 11 mm further on every axis.
    fields.quatern = { b, 0, 0 };
    fields.qoffset = { 10, -20, 7 };
    // The sform's columns are the rotation scaled by the voxel sizes. Its offsets 21, -9 and 18
    // are the qform's 10, -20 and 7, each plus 11.
    fields.srow = { { { 1.5f, 0, 0, 21 }, { 0, 2 * cosine, -3 * sine, -9 }, { 0, 2 * sine, 3 * cosine, 18 } } };
    const std::string voxels =
      fixtures::StoredBytes(std::vector<std::uint16_t>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    // File names take the case's index, &c - cases.
    const std::string slice = folder + "/slice-" + std::to_string(&c - cases) + ".nii";
    const std::string volume = folder + "/volume-" + std::to_string(&c - cases) + ".nii";
    fixtures::WriteNiftiFile(slice, fields, voxels);
    // The same header with a third axis of one slice, read by the library alone, is the reference.
    fields.sizes = { 4, 3, 1 };
    fixtures::WriteNiftiFile(volume, fields, voxels);

    LabelImage::Pointer image;
    ASSERT_NO_THROW(image = suite::ReadImageFile<LabelImage>(slice));
    const LabelImage::Pointer expected = ReadWithLibraryAlone<LabelImage>(volume);
    ASSERT_GT(std::abs(expected->GetOrigin()[2]), 1.0); // the slice is not at 0
    ExpectSameGeometry(image.GetPointer(), expected.GetPointer(), 1e-6);
    EXPECT_EQ(Voxels(image.GetPointer()), Voxels(expected.GetPointer()));
  }
}

// Header variants the files written by the library do not show.
TEST(ImageDataCompleteness, ReadsAByteSwappedNiftiHeader)
{
  unsigned char header[suite::NiftiHeaderBytes] = {};
  // Writes 16-bit values most significant byte first.
  const auto    put16 = [&](std::size_t at, unsigned value)
  {
    header[at] = static_cast<unsigned char>(value >> 8);
    header[at + 1] = static_cast<unsigned char>(value);
  };
  header[2] = 0x01; // 348, big-endian
  header[3] = 0x5c;
  // dim[0] = 3 at offset 40, followed by the sizes 100, 200 and 300.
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
  // 100 * 200 * 300 voxels of 2 bytes: 12,000,000 bytes.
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
    // Eleven bytes of text follow each header as its data.
    EXPECT_EQ(suite::ParseMetaImageHeader(c.header + "binary data", layout), c.expected);
    if (c.expected == suite::HeaderParse::Parsed)
    {
      // 4 * 4 * 4 voxels of two-byte MET_SHORT give 128 bytes, and the data begin right after the
      // header text.
      EXPECT_EQ(layout.dataBytes, 128u);
      EXPECT_EQ(layout.headerBytes, c.header.size());
    }
  }
}
} // namespace
