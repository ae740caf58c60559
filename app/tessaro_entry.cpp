// The standalone program's entry point.
#include <cstdio>

int main()
{
    std::printf("Tessaro standalone: the core is built; the main window is not part of this build yet.\n"
                "It would start: the data folder, settings, librarian, plug-in registry, project, drivers and the main window.\n");
    return 0;
}
