// Ombrel: makes the object of a label map (the voxels above zero) genus zero,
// reports the topology of its surface, optionally writes that surface, and
// writes the corrected volume, optionally reduced to its largest connected
// component.
#include "FileClash.h"
#include "LegacyPolyDataOutput.h"
#include "ModuleCommandLine.h"
#include "OmbrelImageIO.h"
#include "OutputFile.h"
#include "VtkConsole.h"
#include "itkLabelExtracterImageFilter.h"
#include "vtkImageGenus0MarchingCubes.h"

#include "itkImage.h"
#include "itkScalarConnectedComponentImageFilter.h"

#include <vtkCellArray.h>
#include <vtkExtractEdges.h>
#include <vtkImageCast.h>
#include <vtkImageChangeInformation.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Settings
{
  bool        cutLoops;
  bool        biggestComponent;
  bool        extractFinalConnectedComponent;
  bool        connectedComponent;
  bool        computeSurface;
  int         connectivityModel;
  std::string inputVolume;
  std::string outputVolume;
  std::string vtkOutput;
};

Settings
GetSettings(const ModuleCommandLine & commandLine)
{
  Settings settings;
  settings.cutLoops = commandLine.GetBoolean("cutLoops");
  settings.biggestComponent = commandLine.GetBoolean("biggestComponent");
  settings.extractFinalConnectedComponent = commandLine.GetBoolean("extractFinalConnectedComponent");
  settings.connectedComponent = commandLine.GetBoolean("connectedComponent");
  settings.computeSurface = commandLine.GetBoolean("computeSurface");
  settings.connectivityModel = commandLine.GetInteger("connectivityModel");
  settings.inputVolume = commandLine.GetString("inputVolume");
  settings.outputVolume = commandLine.GetString("outputVolume");
  settings.vtkOutput = commandLine.GetString("vtkOutput");
  return settings;
}

// A run allocates and releases a dozen volume-sized blocks one after the
// other. Served from fresh mappings, every block is faulted in page by page
// again; kept in the heap, the next block reuses the pages of the last one.
// The heap is also reserved in one large step and backed by huge pages where
// the system allows: a 256^3 run otherwise spends a sixth of its time in
// page faults. Only addresses are reserved; memory is used as touched.
void
ReuseReleasedVolumeMemory()
{
  constexpr std::size_t kHeapReserve = std::size_t(1) << 30;
  mallopt(M_MMAP_THRESHOLD, INT_MAX);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve));
  // Grows the heap by the reserve now, so that one advice covers it.
  void * probe = std::malloc(std::size_t(1) << 20);
  if (!probe)
  {
    return;
  }
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(probe) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (begin < end && end - begin <= 2 * kHeapReserve)
  {
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
  }
  std::free(probe);
}

bool
CanOpenForReading(const std::string & fileName)
{
  std::FILE * file = std::fopen(fileName.c_str(), "r");
  if (!file)
  {
    return false;
  }
  std::fclose(file);
  return true;
}

bool
IsThreeDimensional(vtkImageData * image)
{
  int extent[6];
  image->GetExtent(extent);
  if (extent[0] != extent[1] && extent[2] != extent[3] && extent[4] != extent[5])
  {
    return true;
  }
  std::cerr << "The volume is not 3D.\n";
  std::cerr << "\tImage data extents: " << extent[0] << " " << extent[1] << " " << extent[2] << " " << extent[3] << " "
            << extent[4] << " " << extent[5] << std::endl;
  return false;
}

bool
IsSupportedMode(const Settings & settings)
{
  if (settings.connectivityModel == 6 || (settings.connectivityModel == 18 && settings.computeSurface))
  {
    return true;
  }
  std::cerr << "Mode: "
            << " connectivityModel =  " << settings.connectivityModel
            << "; computeSurface = " << settings.computeSurface << "  not supported in current implementation. ABORT."
            << std::endl;
  return false;
}

void
PrintSettings(const Settings & settings)
{
  std::cout << "biggestComponent = " << settings.biggestComponent << std::endl;
  std::cout << "connectivityModel = " << settings.connectivityModel << std::endl;
  std::cout << "cutLoops = " << settings.cutLoops << std::endl;
  std::cout << "computeSurface = " << settings.computeSurface << std::endl;
}

void
Configure(vtkImageGenus0MarchingCubes * marchingcubes, const Settings & settings)
{
  marchingcubes->SetComputeSurface(settings.computeSurface ? 1 : 0);
  marchingcubes->SetBiggestComponent(settings.biggestComponent ? 1 : 0);
  if (settings.connectivityModel == 18)
  {
    marchingcubes->Use18Connectivity();
  }
  else
  {
    marchingcubes->Use6Connectivity();
  }
  marchingcubes->SetConnectedComponent(settings.connectedComponent ? 1 : 0);
  marchingcubes->SetCutLoops(settings.cutLoops ? 1 : 0);
}

// Distinct edges of a surface made of triangles only, each unordered pair of
// point ids counted once: the number of lines vtkExtractEdges would make of it
// without merging points, at a tenth of its time (its hash table and generic
// cells cost a sixth of a 256^3 run). Returns -1 for any other surface.
vtkIdType
CountTriangleEdges(vtkPolyData * surface)
{
  vtkCellArray * polys = surface->GetPolys();
  if (surface->GetNumberOfVerts() != 0 || surface->GetNumberOfLines() != 0 || surface->GetNumberOfStrips() != 0 ||
      !polys || polys->IsHomogeneous() != 3)
  {
    return -1;
  }
  const vtkIdType        triangles = polys->GetNumberOfCells();
  const vtkIdType        points = surface->GetNumberOfPoints();
  std::vector<vtkIdType> corners(static_cast<std::size_t>(3 * triangles));
  for (vtkIdType t = 0; t < triangles; ++t)
  {
    vtkIdType         size = 0;
    const vtkIdType * ids = nullptr;
    polys->GetCellAtId(t, size, ids);
    for (int k = 0; k < 3; ++k)
    {
      if (ids[k] < 0 || ids[k] >= points)
      {
        return -1;
      }
      corners[static_cast<std::size_t>(3 * t + k)] = ids[k];
    }
  }

  // Each edge is filed under its smaller id; a vertex has few edges, so the
  // duplicates within one list are found by a short sort.
  std::vector<vtkIdType> first(static_cast<std::size_t>(points) + 1, 0);
  for (vtkIdType t = 0; t < triangles; ++t)
  {
    const vtkIdType * c = &corners[static_cast<std::size_t>(3 * t)];
    for (int k = 0; k < 3; ++k)
    {
      ++first[static_cast<std::size_t>(std::min(c[k], c[(k + 1) % 3])) + 1];
    }
  }
  for (std::size_t i = 1; i < first.size(); ++i)
  {
    first[i] += first[i - 1];
  }
  std::vector<vtkIdType> other(corners.size());
  std::vector<vtkIdType> next(first.begin(), first.end() - 1);
  for (vtkIdType t = 0; t < triangles; ++t)
  {
    const vtkIdType * c = &corners[static_cast<std::size_t>(3 * t)];
    for (int k = 0; k < 3; ++k)
    {
      const vtkIdType a = c[k];
      const vtkIdType b = c[(k + 1) % 3];
      other[static_cast<std::size_t>(next[static_cast<std::size_t>(std::min(a, b))]++)] = std::max(a, b);
    }
  }
  vtkIdType edges = 0;
  for (std::size_t v = 0; v + 1 < first.size(); ++v)
  {
    vtkIdType * begin = other.data() + first[v];
    vtkIdType * end = other.data() + first[v + 1];
    std::sort(begin, end);
    edges += std::unique(begin, end) - begin;
  }
  return edges;
}

void
ReportTopology(vtkImageGenus0MarchingCubes * marchingcubes)
{
  vtkPolyData * surface = marchingcubes->GetOutput();
  vtkIdType     edges = CountTriangleEdges(surface);
  if (edges < 0)
  {
    vtkNew<vtkExtractEdges> extractEdges;
    extractEdges->SetInputData(surface);
    // The core creates each vertex once, so edges counted by point id are the
    // edges counted by position; merging points through a locator would only
    // cost time.
    extractEdges->UseAllPointsOn();
    extractEdges->Update();
    edges = extractEdges->GetOutput()->GetNumberOfLines();
  }

  const int iNumberOfConnectedComponents = marchingcubes->GetNumberOfConnectedComponents();
  const int iNumberOfPoints = static_cast<int>(surface->GetNumberOfPoints());
  const int iNumberOfCells = static_cast<int>(surface->GetNumberOfCells());
  const int iNumberOfEdges = static_cast<int>(edges);
  const int iEulerCharacteristic = iNumberOfPoints + iNumberOfCells - iNumberOfEdges;

  std::cout << "number of connected components = " << iNumberOfConnectedComponents << std::endl;
  std::cout << "number of points = " << iNumberOfPoints << std::endl;
  std::cout << "number of triangles = " << iNumberOfCells << std::endl;
  std::cout << "number of edges = " << iNumberOfEdges << std::endl;
  std::cout << "Euler characteristic (sphere==2) = " << iEulerCharacteristic << std::endl;
  if (2 * iNumberOfConnectedComponents != iEulerCharacteristic)
  {
    std::cerr << "Object deviates topologically from a sphere. Results may not be the desired one ..." << std::endl;
  }
}

// The surface with every triangle's corners in reverse order, its points
// shared.
vtkSmartPointer<vtkPolyData>
TurnedOver(vtkPolyData * surface)
{
  vtkNew<vtkCellArray> polys;
  polys->DeepCopy(surface->GetPolys());
  for (vtkIdType cell = 0; cell < polys->GetNumberOfCells(); ++cell)
  {
    polys->ReverseCellAtId(cell);
  }
  auto turned = vtkSmartPointer<vtkPolyData>::New();
  turned->ShallowCopy(surface);
  turned->SetPolys(polys);
  return turned;
}

// Writes the surface in RAS space into `output`, which the caller puts in
// place once the volume is written too. The triangles face outward in voxel
// space; a voxel-to-world map that mirrors (a left-handed grid, as many
// standard-space templates have) would turn them inward, so they are turned
// over then.
bool
WriteSurface(vtkPolyData * surface, vtkTransform * transformIJKtoRAS, suite::OutputFile & output)
{
  vtkNew<vtkTransformPolyDataFilter> transformer;
  transformer->SetInputData(surface);
  transformer->SetTransform(transformIJKtoRAS);
  transformer->Update();
  vtkSmartPointer<vtkPolyData> inRas = transformer->GetOutput();
  if (transformIJKtoRAS->GetMatrix()->Determinant() < 0.0)
  {
    inRas = TurnedOver(inRas);
  }
  if (!WriteLegacyPolyData(inRas, output))
  {
    std::cerr << "ERROR: cannot write surface file " << output.GetFileName() << std::endl;
    return false;
  }
  return true;
}

// Whether every output of the run is a file of its own and can be created,
// asked before any work; a refusal gives the message of the write that would
// fail (for the volume, the image library's exception).
bool
CanWriteOutputs(const Settings & settings)
{
  suite::RunFiles files;
  const int       input = files.AddInputImage(settings.inputVolume, "input volume");
  // The volume is written compressed; a volume that cannot be written throws
  // the image library's exception, as its write would.
  files.AddOutputImage(
    settings.outputVolume,
    "output volume",
    true,
    [](const std::string & name)
    {
      ombrel::CheckLabelVolumeCanBeWritten(name);
      return true;
    },
    input);
  if (settings.computeSurface)
  {
    files.AddOutput(settings.vtkOutput,
                    "surface file",
                    suite::CheckedWith([](const std::string & name)
                                       { std::cerr << "ERROR: cannot write surface file " << name << std::endl; }));
  }
  return files.Check();
}

// Keeps the largest connected component of the corrected volume's object as a
// binary image. The labelling numbers background regions too, and which region
// gets label 1 depends only on voxel (0,0,0): a component is a candidate when
// its voxels are object voxels, whatever its label.
vtkSmartPointer<vtkImageData>
ExtractFinalConnectedComponent(vtkImageData * corrected, int connectivityModel)
{
  // Connected-component labels are 32-bit: a noisy result can hold more than
  // 65535 regions, which a 16-bit label image cannot number.
  using ComponentImageType = itk::Image<unsigned int, 3>;
  using ConnectedComponentFilterType =
    itk::ScalarConnectedComponentImageFilter<ombrel::LabelImageType, ComponentImageType, ombrel::LabelImageType>;
  using LabelExtracterType = itk::LabelExtracterImageFilter<ComponentImageType, ombrel::LabelImageType>;

  std::cout << "Extracting the largest connected component of the resulting image volume." << std::endl;
  ombrel::LabelImageType::Pointer volume = ombrel::ImportLabelImage(corrected);

  auto connectedComponentFilter = ConnectedComponentFilterType::New();
  connectedComponentFilter->SetDistanceThreshold(0);
  connectedComponentFilter->FullyConnectedOff();
  if (connectivityModel != 6)
  {
    std::cerr << "WARNING: Only 6 connectivity is supported for the extraction of the largest connected component "
                 "of the result. DEFAULTING to 6 connectivity."
              << std::endl;
  }
  connectedComponentFilter->SetInput(volume);
  connectedComponentFilter->Update();
  const ComponentImageType * components = connectedComponentFilter->GetOutput();

  const unsigned int *   labels = components->GetBufferPointer();
  const unsigned short * values = volume->GetBufferPointer();
  const std::size_t      voxelCount = components->GetBufferedRegion().GetNumberOfPixels();
  const unsigned int     maxLabel = voxelCount ? *std::max_element(labels, labels + voxelCount) : 0;
  std::vector<int>       counts(std::size_t(maxLabel) + 1, 0);
  // A component holds voxels of one value only, so any of its voxels tells.
  std::vector<bool> isObject(counts.size(), false);
  for (std::size_t i = 0; i < voxelCount; ++i)
  {
    ++counts[labels[i]];
    if (values[i] != 0)
    {
      isObject[labels[i]] = true;
    }
  }
  // The histogram: every label present, ascending.
  std::cout << "Connected components found = " << std::endl;
  int iLargestComponentId = -1;
  int largestCount = 0;
  for (std::size_t label = 0; label < counts.size(); ++label)
  {
    if (counts[label] == 0)
    {
      continue;
    }
    std::cout << label << " -> " << counts[label] << std::endl;
    if (isObject[label] && counts[label] > largestCount)
    {
      iLargestComponentId = static_cast<int>(label);
      largestCount = counts[label];
    }
  }
  std::cout << "Extracting component " << iLargestComponentId << std::endl;

  // Without a candidate the map stays empty and the result is all zeros.
  LabelExtracterType::ChangeMap changeMap;
  if (iLargestComponentId >= 0)
  {
    changeMap[static_cast<unsigned int>(iLargestComponentId)] = 1;
  }
  auto labelExtracter = LabelExtracterType::New();
  labelExtracter->SetChangeMap(changeMap);
  labelExtracter->SetInput(components);
  labelExtracter->Update();
  return ombrel::ExportLabelImage(labelExtracter->GetOutput());
}

int
Ombrel(const Settings & settings)
{
  if (!CanOpenForReading(settings.inputVolume))
  {
    std::cerr << "ERROR: cannot open input volume file " << settings.inputVolume << std::endl;
    return 1;
  }
  if (!CanWriteOutputs(settings))
  {
    return 1;
  }

  vtkNew<vtkMatrix4x4>          rasToIjk;
  itk::MetaDataDictionary       inputHeader;
  vtkSmartPointer<vtkImageData> volume = ombrel::ReadScalarVolume(settings.inputVolume, rasToIjk, &inputHeader);
  std::cout << "Done reading the file " << settings.inputVolume << std::endl;
  ombrel::CheckLabelVolumeKeepsGeometry(settings.outputVolume, rasToIjk);

  // From here on the image is in voxel-index coordinates.
  vtkNew<vtkImageChangeInformation> resetGeometry;
  resetGeometry->SetInputData(volume);
  resetGeometry->SetOutputSpacing(1.0, 1.0, 1.0);
  resetGeometry->SetOutputOrigin(0.0, 0.0, 0.0);
  resetGeometry->Update();
  if (!IsThreeDimensional(resetGeometry->GetOutput()))
  {
    return 1;
  }

  vtkNew<vtkTransform> transformIJKtoRAS;
  transformIJKtoRAS->Identity();
  transformIJKtoRAS->Concatenate(rasToIjk);
  transformIJKtoRAS->Inverse();

  vtkNew<vtkImageGenus0MarchingCubes> marchingcubes;
  marchingcubes->SetInputData(resetGeometry->GetOutput());
  if (!IsSupportedMode(settings))
  {
    return 1;
  }
  PrintSettings(settings);
  Configure(marchingcubes, settings);
  marchingcubes->Update();
  if (marchingcubes->GetErrorCode() != 0)
  {
    return 1;
  }

  ReportTopology(marchingcubes);
  // The surface is put in place with the volume: a run that fails writing
  // the volume leaves neither, and the earlier files stay as they were.
  std::unique_ptr<suite::OutputFile> surfaceFile;
  if (settings.computeSurface)
  {
    surfaceFile = std::make_unique<suite::OutputFile>(settings.vtkOutput);
    if (!WriteSurface(marchingcubes->GetOutput(), transformIJKtoRAS, *surfaceFile))
    {
      return 1;
    }
  }

  vtkNew<vtkImageCast> imageCast;
  imageCast->SetInputData(marchingcubes->GetCorrectedImageData());
  imageCast->SetOutputScalarTypeToUnsignedShort();
  imageCast->Update();

  vtkSmartPointer<vtkImageData> result = imageCast->GetOutput();
  if (settings.extractFinalConnectedComponent)
  {
    result = ExtractFinalConnectedComponent(result, settings.connectivityModel);
  }
  ombrel::WriteLabelVolume(result, rasToIjk, settings.outputVolume, true, &inputHeader);
  if (surfaceFile && !surfaceFile->Commit())
  {
    std::cerr << "ERROR: cannot write surface file " << settings.vtkOutput << std::endl;
    return 1;
  }
  return 0;
}
} // namespace

int
main(int argc, char * argv[])
{
  ModuleCommandLine commandLine(GetXMLModuleDescription());
  const int         status = commandLine.Parse(argc, argv);
  if (status != ModuleCommandLine::Continue)
  {
    return status;
  }
  const Settings settings = GetSettings(commandLine);
  UseClassicVtkErrors();
  ReuseReleasedVolumeMemory();

  try
  {
    return Ombrel(settings);
  }
  catch (const itk::ExceptionObject & exception)
  {
    std::cerr << "Exception object caught!" << std::endl << exception << std::endl;
  }
  catch (const std::exception & exception)
  {
    std::cerr << "Exception caught!" << std::endl << exception.what() << std::endl;
  }
  return 1;
}
