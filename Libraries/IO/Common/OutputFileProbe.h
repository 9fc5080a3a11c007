#ifndef OutputFileProbe_h
#define OutputFileProbe_h

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

/** Whether the file can be created or opened for writing. Some image writers
 * (NIfTI) report a file they cannot create only on the console and return
 * normally, others leak their state when they fail to open one, so the tools
 * ask first. Opening for appending finds a missing or read-only folder or file
 * without touching an existing file's contents; a file the probe created is
 * removed again, so that a run that fails later leaves nothing behind. */
inline bool
CanOpenForWriting(const std::string & fileName)
{
  std::error_code ec;
  const bool      existed = std::filesystem::exists(fileName, ec);
  std::FILE *     file = std::fopen(fileName.c_str(), "ab");
  if (!file)
  {
    return false;
  }
  std::fclose(file);
  if (!existed)
  {
    std::remove(fileName.c_str());
  }
  return true;
}

#endif
