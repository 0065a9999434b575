#pragma once
// What the files of VarnMenu share: the registered toolbar resources. Private to those files.

#include "platform/WinTypes.h"

#include <map>
#include <vector>

namespace varnmenu {

// Toolbar resources by number: commands in button order, 0 a separator.
std::map<int, std::vector<UINT>>& Toolbars();

} // namespace varnmenu
