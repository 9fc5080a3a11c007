// A module tool that only prints what its command line gave it, one
// "value <name>=<value>" line each, for the end-to-end tests.
#include "ModuleCommandLine.h"

#include <cstdint>
#include <iostream>

int
main(int argc, char * argv[])
{
  // The parser is built from the module description that the program carries.
  ModuleCommandLine commandLine(GetXMLModuleDescription());
  // Continue means the tool should go on. Any other value is the exit status: help, version and
  // --xml give 0, and parse errors give 1.
  const int         status = commandLine.Parse(argc, argv);
  if (status != ModuleCommandLine::Continue)
  {
    return status;
  }

  // The tests find these lines by position (processInformation is the sixteenth), so their order
  // must not change. The pointer is printed in hex without a prefix.
  std::cout << "value keepLargest=" << commandLine.GetBoolean("keepLargest") << '\n'
            << "value verboseRun=" << commandLine.GetBoolean("verboseRun") << '\n'
            << "value labelValue=" << commandLine.GetInteger("labelValue") << '\n'
            << "value connectivity=" << commandLine.GetInteger("connectivity") << '\n'
            << "value smoothing=" << commandLine.GetFloat("smoothing") << '\n'
            << "value tolerance=" << commandLine.GetDouble("tolerance") << '\n'
            << "value iterations=" << commandLine.GetInteger("iterations") << '\n'
            << "value meshFile=" << commandLine.GetString("meshFile") << '\n'
            << "value outputDirectory=" << commandLine.GetString("outputDirectory") << '\n'
            << "value maskImage=" << commandLine.GetString("maskImage") << '\n'
            << "value surface=" << commandLine.GetString("surface") << '\n'
            << "value inputVolume=" << commandLine.GetString("inputVolume") << '\n'
            << "value echoSwitch=" << commandLine.GetEchoSwitch() << '\n'
            << "value xmlSwitch=" << commandLine.GetXMLSwitch() << '\n'
            << "value processInformationAddressString=" << commandLine.GetProcessInformationAddressString() << '\n'
            << "value processInformation=" << std::hex
            << reinterpret_cast<std::uintptr_t>(commandLine.GetProcessInformation()) << std::dec << '\n';
  return 0;
}
