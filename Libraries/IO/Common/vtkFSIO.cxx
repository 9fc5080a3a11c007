/*
 * Each reader reads its field in a single fread into a zeroed buffer of the field's width and
 * passes the bytes to the matching decoder from FreeSurferBinary.h. A null stream or a short read
 * leaves the value 0 and returns 0.
 */
#include "vtkFSIO.h"

#include "FreeSurferBinary.h"

namespace
{

// The field's bytes, cleared first so that a short read decodes as 0.
template<std::size_t Size, typename TValue, typename TDecode>
int
ReadField(std::FILE * stream, TValue & value, TDecode decode)
{
  unsigned char bytes[Size] = {};
  // fread with an item size of Size and a count of 1 returns 1 only when all Size bytes arrived.
  if (!stream || std::fread(bytes, Size, 1, stream) != 1)
  {
    value = 0;
    return 0;
  }
  value = decode(bytes);
  return 1;
}

} // namespace

int
vtkFSIO::ReadInt3(std::FILE * stream, int & value)
{
  return ReadField<3>(stream, value, freesurfer::DecodeInt3);
}

int
vtkFSIO::ReadInt2(std::FILE * stream, int & value)
{
  return ReadField<2>(stream, value, freesurfer::DecodeInt2);
}

int
vtkFSIO::ReadInt(std::FILE * stream, int & value)
{
  return ReadField<4>(stream, value, freesurfer::DecodeInt32);
}

int
vtkFSIO::ReadFloat(std::FILE * stream, float & value)
{
  return ReadField<4>(stream, value, freesurfer::DecodeFloat);
}
