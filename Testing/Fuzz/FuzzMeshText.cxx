// libFuzzer target: the mesh text files reader on any bytes, in the layout the
// build names (FUZZ_MESH_LAYOUT is MetaIO or VTK), in both the coordinate types
// the tools use and in both modes (whole mesh, vertices only), on the whole
// text and on a stream read in small chunks (as files are read), which must
// agree. A crash, a sanitizer report or a broken result contract ends the run.
#include "MeshTextParser.hxx"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr MeshTextLayout fuzzedLayout = MeshTextLayout::FUZZ_MESH_LAYOUT;

using Triangle = std::array<int, 3>;

template <typename TCoordinate>
void
ParseAndCheck(std::string_view text, std::size_t chunkSize)
{
  using Vertex = std::array<TCoordinate, 3>;
  std::vector<Vertex>   vertices(2);
  std::vector<Triangle> triangles(2);
  std::string           reason;
  const bool            whole = ParseMeshText(text, fuzzedLayout, vertices, &triangles, reason);

  std::vector<Vertex> alone(1);
  std::string         aloneReason;
  const bool          vertexPart =
    ParseMeshText(text, fuzzedLayout, alone, static_cast<std::vector<Triangle> *>(nullptr), aloneReason);

  if (!whole)
  {
    if (!vertices.empty() || !triangles.empty() || reason.empty())
    {
      std::abort();
    }
  }
  else
  {
    for (const Vertex & v : vertices)
    {
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
      {
        std::abort();
      }
    }
    for (const Triangle & t : triangles)
    {
      for (const int index : t)
      {
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
        {
          std::abort();
        }
      }
    }
    // The vertices-only mode stops after the vertices, so it reads a whole
    // mesh's vertices exactly as the whole read does.
    if (!vertexPart || alone != vertices)
    {
      std::abort();
    }
  }
  if (!vertexPart && (!alone.empty() || aloneReason.empty()))
  {
    std::abort();
  }

  std::istringstream    stream{ std::string(text) };
  textscan::TextScanner scanner(stream, text.size(), chunkSize);
  std::vector<Vertex>   streamed(3);
  std::vector<Triangle> streamedTriangles(3);
  std::string           streamedReason;
  if (ParseMeshTextFrom(scanner, fuzzedLayout, streamed, &streamedTriangles, streamedReason) != whole ||
      streamed != vertices || streamedTriangles != triangles || streamedReason != reason)
  {
    std::abort();
  }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  // Chunks of 1 to 17 bytes, so that lines and numbers straddle them.
  const std::size_t chunkSize = 1 + (size > 0 ? data[size - 1] % 17 : 0);
  ParseAndCheck<double>(text, chunkSize);
  ParseAndCheck<long double>(text, chunkSize);
  return 0;
}
