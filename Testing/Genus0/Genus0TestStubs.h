// Stand-ins for the growth and surface steps, so that the run order of
// genus0() and its failure handling can be checked on their own.
#ifndef Genus0TestStubs_h
#define Genus0TestStubs_h

#include <string>
#include <vector>

struct Genus0StubControl
{
  std::vector<std::string> calls; // one entry per step called, in order
  int fail_step = 0; // 1: big_component fails, 2: save_image fails after allocating output
  int                      vertices = 3;  // surface made by GetSurf
  int                      triangles = 1;
};

Genus0StubControl &
genus0_stubs();

#endif
