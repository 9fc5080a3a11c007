/*
 * Converts between a vtkFloatArray and an attribute text file through WriteAttributeTextFile and
 * ReadAttributeTextFile; the object keeps only the file name and a raw array pointer, which each
 * read replaces with an array it makes.
 */
#include "PellaroAttributeIO.h"

#include "AttributeTextFile.h"

#include <vtkFloatArray.h>

#include <vector>

PellaroAttributeIO::PellaroAttributeIO()
  : m_attributes(nullptr)
{}

PellaroAttributeIO::~PellaroAttributeIO() = default;

void
PellaroAttributeIO::SetFileName(const std::string & fileName)
{
  m_fileName = fileName;
}

void
PellaroAttributeIO::SetAttributes(vtkFloatArray * attributes)
{
  m_attributes = attributes;
}

vtkFloatArray *
PellaroAttributeIO::GetAttributes()
{
  return m_attributes;
}

void
PellaroAttributeIO::WriteAttributes()
{
  if (!m_attributes)
  {
    return;
  }
  const int components = m_attributes->GetNumberOfComponents();
  // Tuples are whole groups of components: 7 values of 3 components give 2 tuples.
  const auto tuples = static_cast<std::size_t>(m_attributes->GetNumberOfValues() / components);
  // An array without tuples passes no pointer, so element 0 is never asked for.
  WriteAttributeTextFile<float>(m_fileName,
                                tuples > 0 ? m_attributes->GetPointer(0) : nullptr,
                                tuples,
                                components,
                                AttributeValueSeparator::BlankAfterEachComponent);
}

void
PellaroAttributeIO::ReadAttributes()
{
  std::string reason;
  // The reason is dropped; only the array left behind shows the outcome.
  this->ReadAttributes(reason);
}

bool
PellaroAttributeIO::ReadAttributes(std::string & reason)
{
  // The previous array is the one this object made on its last read (or the
  // caller's); the caller that kept it took it over with GetAttributes.
  if (m_attributes)
  {
    m_attributes->Delete();
  }
  // The array is made before the file is read, so a failed read still leaves one (empty).
  m_attributes = vtkFloatArray::New();

  std::vector<float> values;
  int                components = 1;
  if (!ReadAttributeTextFile<float>(m_fileName, values, components, &reason))
  {
    return false;
  }
  m_attributes->SetNumberOfComponents(components);
  // The values divide into tuples, e.g. 6 values of 2 components give 3 tuples, which std::copy
  // then fills in order.
  m_attributes->SetNumberOfTuples(static_cast<vtkIdType>(values.size() / static_cast<std::size_t>(components)));
  std::copy(values.begin(), values.end(), m_attributes->GetPointer(0));
  return true;
}
