// How the programs on the visualisation library show its errors.
#ifndef VtkConsole_h
#define VtkConsole_h

#include <vtkLogger.h>
#include <vtkOutputWindow.h>

/** VTK 9 reports through vtkLogger with colour codes; the suite's users and
 * tests expect the classic "ERROR: In <file>, line <n>" block on standard
 * error. Called once at start-up. */
inline void
UseClassicVtkErrors()
{
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
  vtkOutputWindow::GetInstance()->SetDisplayModeToAlwaysStdErr();
}

#endif
