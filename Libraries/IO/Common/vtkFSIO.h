// Readers of the big-endian fields of FreeSurfer's binary files from an open
// stream. Static functions only; they decode through the same routines as the
// surface and scalar readers (FreeSurferBinary.h).
#ifndef vtkFSIO_h
#define vtkFSIO_h

#include <cstdio>

class vtkFSIO
{
public:
  // Each reads one field into value and returns the item count of the read:
  // 1 on success, 0 when the stream ends (or fails) first, value then being 0.

  /** Unsigned 3-byte integer, 0 to 16777215. */
  static int
  ReadInt3(std::FILE * stream, int & value);
  /** Signed 2-byte integer. */
  static int
  ReadInt2(std::FILE * stream, int & value);
  /** Signed 4-byte integer. */
  static int
  ReadInt(std::FILE * stream, int & value);
  /** IEEE single-precision float. */
  static int
  ReadFloat(std::FILE * stream, float & value);

  vtkFSIO() = delete;
};

#endif
