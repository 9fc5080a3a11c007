#include "ImageFileInput.h"

namespace suite
{
void
CheckImageFile(const std::string &)
{
}
} // namespace suite
