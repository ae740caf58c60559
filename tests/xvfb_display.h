// Included by a window test: its executable starts a display of its own (Xvfb, with the
// desktop's variables cleared) before the first test and stops it after the last, once however
// many of its sources include this.
#pragma once

#include "xvfb_support.h"

namespace xvfb
{

inline ::testing::Environment* const display = ::testing::AddGlobalTestEnvironment(new environment);

} // namespace xvfb
