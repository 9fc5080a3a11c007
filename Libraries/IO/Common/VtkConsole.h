// How the programs on the visualisation library show, or collect, its errors.
#ifndef VtkConsole_h
#define VtkConsole_h

#include <vtkCommand.h>
#include <vtkLogger.h>
#include <vtkOutputWindow.h>

#include <string>

/** VTK 9 reports through vtkLogger with colour codes; the suite's users and
 * tests expect the classic "ERROR: In <file>, line <n>" block on standard
 * error. Called once at start-up. */
inline void
UseClassicVtkErrors()
{
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
  vtkOutputWindow::GetInstance()->SetDisplayModeToAlwaysStdErr();
}

/** Collects the messages of VTK's error macro instead of printing them:
 * `object->AddObserver(vtkCommand::ErrorEvent, collector)`. */
class vtkErrorCollector : public vtkCommand
{
public:
  static vtkErrorCollector *
  New()
  {
    return new vtkErrorCollector;
  }
  void
  Execute(vtkObject *, unsigned long, void * message) override
  {
    if (message)
    {
      this->Messages += static_cast<const char *>(message);
    }
  }

  std::string Messages;
};

#endif
