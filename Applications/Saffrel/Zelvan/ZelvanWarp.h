// One subject of Zelvan: the template mesh warped by the thin-plate spline
// that maps the template's particles onto the subject's, optionally projected
// onto the subject's surface, written and checked.
#ifndef ZelvanWarp_h
#define ZelvanWarp_h

#include <string>

class vtkPoints;
class vtkPolyData;

/** Warps templateMesh by the thin-plate spline (basis R) from
 * templateParticles to subjectParticles, which must be equally many, and
 * prints "TPS computation finished. ". With saveTPSFiles the warped mesh is
 * written to tpsOutputName as it is. The distance log outputMeshName +
 * ".distlog" is created empty ("Distance log file: <name>"). With
 * projectToSurface ("Starting projection. ") the warped mesh is moved onto the
 * legacy VTK polydata surface in subjectMeshFileName. The result is written to
 * outputMeshName (legacy VTK 4.2, ASCII) and its degenerate triangles listed.
 *
 * The subject's files (spline-only mesh, distance log, output mesh) are
 * written under temporary names and put in place together once all are
 * written. Returns false when a file could not be written or the subject
 * surface could not be read (each reported on standard error), and when a
 * warp carries a vertex beyond the range of the mesh's coordinates (not a
 * finite number, reported too): the subject then leaves none of its files. */
bool
ComputeMeshFromParticles(vtkPoints *         subjectParticles,
                         vtkPoints *         templateParticles,
                         vtkPolyData *       templateMesh,
                         const std::string & subjectMeshFileName,
                         const std::string & outputMeshName,
                         const std::string & tpsOutputName,
                         bool                projectToSurface,
                         bool                saveTPSFiles);

/** Whether particles can fix a thin-plate spline in all three directions:
 * at least four of them that do not lie on one plane. They are taken as on
 * one plane when every particle lies within ParticlesFlatness times their
 * spread (the largest distance of a particle from their centre) of the
 * plane that fits them best; a spline through such particles cannot place
 * the mesh off that plane. */
constexpr double ParticlesFlatness = 1e-3;
bool
ParticlesSpanThreeDimensions(vtkPoints * particles);

/** Whether a file ComputeMeshFromParticles writes can be created: an output
 * or spline-only mesh, a distance log. Asked for every subject before any
 * work (GetRunFiles); one that cannot is reported as its write would report
 * it. */
bool
CanWriteMeshFile(const std::string & fileName);
bool
CanWriteDistanceLog(const std::string & fileName);

#endif
