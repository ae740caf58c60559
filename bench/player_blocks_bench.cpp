// Runs the engine benchmark's heavy project for a number of blocks after a warm-up, for
// instruction counts under callgrind: player_blocks_bench FRAMES BLOCKS. Collection can be
// limited to the measured blocks with --collect-atstart=no --toggle-collect=*measured_blocks*.
#include "heavy_project.h"

#include <cstdio>
#include <cstdlib>

namespace
{

__attribute__((noinline)) void measured_blocks(tessaro::bench::heavy_project& p, int frames, int blocks)
{
    for (int i = 0; i < blocks; ++i)
        p.block(frames);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 64;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 2000;
    tessaro::bench::heavy_project p(frames);
    for (int i = 0; i < 500; ++i)
        p.block(frames);
    measured_blocks(p, frames, blocks);
    std::printf("%d blocks of %d frames\n", blocks, frames);
    return 0;
}
