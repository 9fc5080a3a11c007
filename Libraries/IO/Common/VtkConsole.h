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

/** The text a reader gave VTK's error macro, out of the first message the
 * macro made of it: without the "ERROR: In <file>, line <n>" line, the
 * "<class> (<address>): " before the text and the line ends after it, and
 * without a leading "<class> Execute: ". Empty when there is no message. */
inline std::string
GetVtkErrorText(const std::string & messages)
{
  const std::string::size_type lineEnd = messages.find('\n');
  const std::string::size_type address = messages.find("): ", lineEnd == std::string::npos ? 0 : lineEnd);
  if (address == std::string::npos)
  {
    return std::string();
  }
  std::string                  text = messages.substr(address + 3);
  const std::string::size_type end = text.find("\n\n");
  text = text.substr(0, end);
  while (!text.empty() && text.back() == '\n')
  {
    text.pop_back();
  }
  const std::string::size_type execute = text.find(" Execute: ");
  if (execute != std::string::npos && text.find(' ') == execute)
  {
    text.erase(0, execute + 10);
  }
  return text;
}

#endif
