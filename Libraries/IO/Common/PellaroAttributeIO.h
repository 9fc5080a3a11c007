// Writes a vtkFloatArray as an attribute text file and reads one back.
#ifndef PellaroAttributeIO_h
#define PellaroAttributeIO_h

#include <string>

class vtkFloatArray;

/** One object per file: SetFileName, then either SetAttributes and
 * WriteAttributes, or ReadAttributes and GetAttributes.
 *
 * Ownership: the object holds no reference of its own. WriteAttributes only
 * reads the caller's array. ReadAttributes Deletes whatever array the object
 * points to, then creates a new one, which the caller takes over with
 * GetAttributes. The destructor releases no array. */
class PellaroAttributeIO
{
public:
  PellaroAttributeIO();
  ~PellaroAttributeIO();
  PellaroAttributeIO(const PellaroAttributeIO &) = delete;
  PellaroAttributeIO &
  operator=(const PellaroAttributeIO &) = delete;

  void
  SetFileName(const std::string & fileName);
  void
  SetAttributes(vtkFloatArray * attributes);
  vtkFloatArray *
  GetAttributes();

  /** Writes the array set with SetAttributes (nothing when none is set).
   * Failures are not reported. */
  void
  WriteAttributes();

  /** Reads the file into a new array. A file that cannot be read leaves a new,
   * empty array (one component, no tuples). Prints nothing. */
  void
  ReadAttributes();

  /** The same, and false with the reader's reason (ReadAttributeTextFile)
   * when the file cannot be read. */
  bool
  ReadAttributes(std::string & reason);

private:
  std::string     m_fileName;
  vtkFloatArray * m_attributes;
};

#endif
