#pragma once
// Read once per build into the precompiled header of every test executable: GoogleTest and the
// standard headers most tests read. A test still includes what it uses; this only spares the
// compiler from parsing them again for every test. The project's own headers stay out, so that no
// test sees a name it did not include.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

