/*
 * Opens an input image for the image library so that the file checked and read is the one the user
 * named. ImageInputSource stats the name and refuses folders and incomplete pairs. For a
 * NIfTI-style name it opens each file and links it into a fresh temporary folder under "image"
 * plus its extension, and installs a RenamingOutputWindow that passes library warnings through
 * InUserNames. OpenImageFile then runs the completeness check, picks a reader, reads the header,
 * and refuses a singular direction or an extra axis longer than 1. NamingImageFile and the
 * placement functions put the user's name into exceptions and carry a NIfTI header's placement in
 * an image's metadata dictionary.
 */
#include "ImageFileInput.h"

#include "ImageDataCompleteness.h"
#include "NiftiFileImageIO.h"
#include "OutputFile.h"

#include "itkImageIOFactory.h"
#include "itkMacro.h"
#include "itkMetaDataObject.h"
#include "itkNiftiImageIO.h"
#include "itkOutputWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

namespace suite
{
namespace
{
[[noreturn]] void
Refuse(const std::string & fileName, const std::string & reason, const std::string & detail)
{
  std::ostringstream description;
  description << fileName << ": " << reason << " (" << detail << ")";
  throw itk::ExceptionObject(__FILE__, __LINE__, description.str(), "suite::ReadImageFile");
}

// Joins each axis length with " x ": a 4-D header of 64, 64, 30 and 5 gives "64 x 64 x 30 x 5".
std::string
SizeText(const itk::ImageIOBase & io)
{
  std::ostringstream text;
  for (unsigned int axis = 0; axis < io.GetNumberOfDimensions(); ++axis)
  {
    text << (axis ? " x " : "") << io.GetDimensions(axis);
  }
  return text.str();
}

// The name under which the NIfTI layer finds a file of this name in the
// private folder: "image" with the file's own NIfTI extension.
std::string
LinkName(const std::string & fileName)
{
  // Both files of a pair share the stem "image", so the library, looking for a partner beside the
  // file it is given, finds the other link.
  return "image" + GetNiftiExtension(fileName);
}

// The library's warnings while the private folder is read ("... is Analyze
// file and it's deprecated"), told of the user's names.
class RenamingOutputWindow : public itk::OutputWindow
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(RenamingOutputWindow);
  using Self = RenamingOutputWindow;
  using Pointer = itk::SmartPointer<Self>;
  itkNewMacro(Self);

  // Must be called before any text arrives, since DisplayText uses m_Previous and m_Rename without
  // checking them.
  void
  Forward(itk::OutputWindow * previous, std::function<std::string(const std::string &)> rename)
  {
    m_Previous = previous;
    m_Rename = std::move(rename);
  }

  void
  DisplayText(const char * text) override
  {
    // A null text reaches the rename function as an empty string.
    m_Previous->DisplayText(m_Rename(text ? text : "").c_str());
  }

protected:
  RenamingOutputWindow() = default;

private:
  // Held by smart pointer so the window replaced as the global instance stays alive to receive the
  // forwarded text.
  itk::OutputWindow::Pointer                      m_Previous;
  std::function<std::string(const std::string &)> m_Rename;
};

// Where the private folder goes: $TMPDIR when it names a folder, else /tmp.
std::string
TemporaryFolderBase()
{
  const char * tmp = std::getenv("TMPDIR");
  struct stat  info = {};
  // Only an absolute TMPDIR that stat reports as a directory is used; a relative, missing or
  // non-directory value falls back to /tmp.
  if (tmp && tmp[0] == '/' && ::stat(tmp, &info) == 0 && S_ISDIR(info.st_mode))
  {
    return tmp;
  }
  return "/tmp";
}
} // namespace

// The private folder, removed when it goes (empty by then: its links go
// first).
struct ImageInputSource::Folder
{
  std::string                      path;
  std::unique_ptr<RemovedOnSignal> removal;

  // rmdir succeeds only on an empty folder, so this relies on the Link destructors running first,
  // which the member order of ImageInputSource gives; a failing rmdir is ignored.
  ~Folder() { ::rmdir(path.c_str()); }
};

// One file of the image, opened, and its link in the private folder.
struct ImageInputSource::Link
{
  std::string                      fileName; // as the user names it
  std::string                      path;     // the link
  int                              fd = -1;
  std::unique_ptr<RemovedOnSignal> removal;

  // path is set only after the symlink succeeds, so only a link this object created is unlinked,
  // and it is unlinked before the descriptor it may point through is closed.
  ~Link()
  {
    if (!path.empty())
    {
      ::unlink(path.c_str());
    }
    if (fd >= 0)
    {
      ::close(fd);
    }
  }
};

// m_ReadingName starts as the user's name and stays so for a name without a NIfTI extension, which
// returns early with no folder, links or window swap.
ImageInputSource::ImageInputSource(const std::string & fileName)
  : m_FileName(fileName)
  , m_ReadingName(fileName)
{
  struct stat info = {};
  if (::stat(fileName.c_str(), &info) != 0)
  {
    Refuse(fileName, "the file cannot be opened", std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode))
  {
    Refuse(fileName, "a folder is not an image file", "name the image file in it");
  }
  const ImageInputFiles files = GetImageInputFiles(fileName);
  if (!files.missing.empty())
  {
    // The reason depends on which half of a pair was named: naming the header reports the data
    // missing, and naming the data reports the header missing.
    Refuse(fileName,
           IsNiftiPairName(fileName) && FindNiftiPair(fileName).headerNamed ? "its data file is missing"
           : IsNiftiPairName(fileName)                                      ? "its header file is missing"
                                                                            : "its data file is missing",
           "no file " + files.missing);
  }
  if (GetNiftiExtension(fileName).empty())
  {
    return;
  }

  // The named file comes first, so m_Links.front() is always its link and becomes the reading
  // name.
  std::vector<std::string> opened{ fileName };
  if (IsNiftiPairName(fileName))
  {
    const NiftiPair pair = FindNiftiPair(fileName);
    opened.push_back(pair.headerNamed ? pair.data : pair.header);
  }
  std::string folder = TemporaryFolderBase() + "/suite-image-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so after success `folder` holds the created
  // path.
  if (!::mkdtemp(&folder[0]))
  {
    Refuse(fileName,
           "cannot be read",
           "no private folder for the read in " + TemporaryFolderBase() + ": " + std::strerror(errno));
  }
  // The folder is owned before any link exists, so a refusal further down still destroys it along
  // with the links already made.
  m_Folder = std::make_unique<Folder>();
  m_Folder->path = folder;
  m_Folder->removal = std::make_unique<RemovedOnSignal>(folder);
  // Linked through the open file where /proc shows it: the file checked and
  // read stays the file opened, whatever is renamed meanwhile.
  const bool throughDescriptor = ::access("/proc/self/fd", X_OK) == 0;
  for (const std::string & file : opened)
  {
    auto link = std::make_unique<Link>();
    link->fileName = file;
    // O_CLOEXEC keeps the descriptor out of child processes.
    link->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (link->fd < 0)
    {
      Refuse(file, "the file cannot be opened", std::strerror(errno));
    }
    std::string target = "/proc/self/fd/" + std::to_string(link->fd);
    // Without /proc the link points at the resolved absolute path, or at the name as given when
    // realpath fails; realpath's allocated buffer is released with free.
    if (!throughDescriptor)
    {
      char * resolved = ::realpath(file.c_str(), nullptr);
      target = resolved ? resolved : file;
      std::free(resolved);
    }
    const std::string path = folder + "/" + LinkName(file);
    link->removal = std::make_unique<RemovedOnSignal>(path);
    if (::symlink(target.c_str(), path.c_str()) != 0)
    {
      Refuse(fileName, "cannot be read", "no link in the private folder " + folder + ": " + std::strerror(errno));
    }
    link->path = path;
    m_Links.push_back(std::move(link));
  }
  // The library is given the link of the named file, for example "<folder>/image.hdr", never the
  // user's name.
  m_ReadingName = m_Links.front()->path;

  // Installed last, after every refusal, so a failed constructor leaves the global window
  // untouched; the lambda captures this, which is why the destructor must put the previous window
  // back.
  auto window = RenamingOutputWindow::New();
  m_PreviousWindow = itk::OutputWindow::GetInstance();
  window->Forward(m_PreviousWindow, [this](const std::string & text) { return InUserNames(text); });
  itk::OutputWindow::SetInstance(window);
}

ImageInputSource::~ImageInputSource()
{
  // Set only for NIfTI-style names; other names never touched the global window.
  if (m_PreviousWindow)
  {
    itk::OutputWindow::SetInstance(m_PreviousWindow);
  }
}

std::string
ImageInputSource::InUserNames(const std::string & text) const
{
  // Sorts copies of the pointers so that m_Links, whose front is the reading name, keeps its
  // order.
  std::vector<const Link *> links;
  for (const auto & link : m_Links)
  {
    links.push_back(link.get());
  }
  // "image.hdr.gz" before "image.hdr", which begins it.
  std::sort(links.begin(), links.end(), [](const Link * a, const Link * b) { return a->path.size() > b->path.size(); });
  std::string result = text;
  for (const Link * link : links)
  {
    // Every occurrence of a link path is replaced, so "<folder>/image.hdr" inside a message
    // becomes "scan.hdr" for a user who named scan.hdr.
    result = ReplaceAll(result, link->path, link->fileName);
  }
  return result;
}

itk::ExceptionObject
ImageInputSource::InUserNames(const itk::ExceptionObject & exception) const
{
  return itk::ExceptionObject(exception.GetFile(),
                              exception.GetLine(),
                              InUserNames(exception.GetDescription()),
                              InUserNames(exception.GetLocation()));
}

itk::ExceptionObject
RenameInException(const itk::ExceptionObject & exception, const std::string & from, const std::string & to)
{
  return itk::ExceptionObject(exception.GetFile(),
                              exception.GetLine(),
                              ReplaceAll(exception.GetDescription(), from, to),
                              ReplaceAll(exception.GetLocation(), from, to));
}

itk::ImageIOBase::Pointer
OpenImageFile(const ImageInputSource & source, const std::string & fileName, unsigned int dimension)
{
  const std::string &      reading = source.GetReadingName();
  // Runs on the link before any library reader, so truncated or unreadable data is refused with
  // the check's own detail instead of being read.
  const CompletenessReport completeness = CheckImageDataCompleteness(reading);
  if (completeness.state == DataCompleteness::Truncated)
  {
    Refuse(fileName, "image data is truncated", source.InUserNames(completeness.detail));
  }
  if (completeness.state == DataCompleteness::Unreadable)
  {
    Refuse(fileName, "image data cannot be read", source.InUserNames(completeness.detail));
  }

  itk::ImageIOBase::Pointer io =
    itk::ImageIOFactory::CreateImageIO(reading.c_str(), itk::ImageIOFactory::FileModeEnum::ReadMode);
  // A null reader is returned for ReadImageFile's reader to report in its usual way.
  if (!io)
  {
    return nullptr;
  }
  // RecordInputFilePlacement recognises only NiftiFileImageIO, so this swap is what lets a NIfTI
  // header's placement be kept.
  if (dynamic_cast<itk::NiftiImageIO *>(io.GetPointer()))
  {
    io = NiftiFileImageIO::New();
  }
  io->SetFileName(reading);
  try
  {
    io->ReadImageInformation();
  }
  catch (const itk::ExceptionObject & exception)
  {
    throw NamingImageFile(source.InUserNames(exception), fileName);
  }
  // The library's reader refuses such a matrix only in the read itself, in
  // words of its own.
  GridImage::DirectionType direction;
  // Starts from identity and fills at most the upper-left 3x3 block, so a 2-D file gets a third
  // axis of (0,0,1), and only the file's own axes can make the matrix singular; only an exact zero
  // determinant is refused.
  direction.SetIdentity();
  for (unsigned int column = 0; column < std::min(3u, io->GetNumberOfDimensions()); ++column)
  {
    const std::vector<double> axis = io->GetDirection(column);
    for (unsigned int row = 0; row < std::min<std::size_t>(3, axis.size()); ++row)
    {
      direction(row, column) = axis[row];
    }
  }
  if (vnl_determinant(direction.GetVnlMatrix()) == 0.0)
  {
    Refuse(fileName,
           "its orientation cannot be read",
           "the direction matrix " + DirectionText(direction) + " is singular: its axes do not span space");
  }
  // With dimension 3, a 4-D file of 64 x 64 x 30 x 1 passes, and one of 64 x 64 x 30 x 5 is
  // refused as "the file holds a 4-D image of 64 x 64 x 30 x 5 voxels".
  for (unsigned int axis = dimension; axis < io->GetNumberOfDimensions(); ++axis)
  {
    if (io->GetDimensions(axis) > 1)
    {
      Refuse(fileName,
             "a " + std::to_string(dimension) + "-D image is required",
             "the file holds a " + std::to_string(io->GetNumberOfDimensions()) + "-D image of " + SizeText(*io) +
               " voxels");
    }
  }
  return io;
}

itk::ExceptionObject
NamingImageFile(const itk::ExceptionObject & exception, const std::string & fileName)
{
  std::string words = exception.GetDescription();
  // An exception that already names the file is returned unchanged.
  if (words.find(fileName) != std::string::npos)
  {
    return exception;
  }
  // "ITK ERROR: ImageFileReader(0x55d0c0de): Bad direction ..."
  const std::string mark = "ITK ERROR: ";
  if (words.compare(0, mark.size(), mark) == 0)
  {
    words.erase(0, mark.size());
    const auto object = words.find("(0x");
    const auto end = words.find("): ");
    // The object tag is dropped only when "(0x" comes before "): " and no space or newline comes
    // before "(0x", so a tag that is not the first word stays.
    if (object != std::string::npos && end != std::string::npos && object < end && words.find_first_of(" \n") > object)
    {
      // Erases through the three characters of "): ".
      words.erase(0, end + 3);
    }
  }
  return itk::ExceptionObject(exception.GetFile(),
                              exception.GetLine(),
                              fileName + ": the image cannot be read (" + words + ")",
                              exception.GetLocation());
}

namespace
{
constexpr char PlacementKey[] = "SuiteInputFilePlacement";
} // namespace

const InputFilePlacement *
GetInputFilePlacement(const itk::MetaDataDictionary & dictionary)
{
  if (!dictionary.HasKey(PlacementKey))
  {
    return nullptr;
  }
  // An entry of another type under the same key reads as no placement.
  const auto * entry = dynamic_cast<const itk::MetaDataObject<InputFilePlacement> *>(dictionary[PlacementKey]);
  return entry ? &entry->GetMetaDataObjectValue() : nullptr;
}

void
KeepInputFilePlacement(const itk::MetaDataDictionary & from, itk::MetaDataDictionary & to)
{
  // A dictionary copied onto itself would not change.
  if (&from == &to)
  {
    return;
  }
  const InputFilePlacement * placement = GetInputFilePlacement(from);
  if (placement)
  {
    itk::EncapsulateMetaData(to, PlacementKey, *placement);
  }
  else
  {
    // An output never keeps a placement from an earlier input when `from` has none.
    to.Erase(PlacementKey);
  }
}

void
RecordInputFilePlacement(const itk::ImageIOBase & io, GridImage & image)
{
  const auto * nifti = dynamic_cast<const NiftiFileImageIO *>(&io);
  // Only a file read through NiftiFileImageIO with a NIfTI header present gets a placement;
  // otherwise the dictionary is left as it is.
  if (!nifti || !nifti->GetHeader().nifti)
  {
    return;
  }
  InputFilePlacement placement;
  placement.nifti = GetNiftiPlacement(nifti->GetHeader());
  // A separate image holding only the read image's information, so a writer can tell later whether
  // its output is still on the input's grid.
  placement.grid = GridImage::New();
  placement.grid->CopyInformation(&image);
  itk::EncapsulateMetaData(image.GetMetaDataDictionary(), PlacementKey, placement);
}

void
CheckImageFile(const std::string & fileName)
{
  // Always asks for three dimensions; the source, with its links and folder, goes on return, and
  // the reader is discarded.
  const ImageInputSource source(fileName);
  OpenImageFile(source, fileName, 3);
}
} // namespace suite
