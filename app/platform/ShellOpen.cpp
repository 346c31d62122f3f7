#include "ShellOpen.h"

namespace velmora {
namespace {

ShellOpen* replacement = nullptr;

} // namespace

ShellOpen& ShellOpen::current()
{
    return replacement != nullptr ? *replacement : desktop();
}

void ShellOpen::replace(ShellOpen* opener)
{
    replacement = opener;
}

} // namespace velmora
