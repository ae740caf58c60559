// The standalone program's entry point.
#include "gui/main/gui_application.h"

int main()
{
    return tessaro::run_application();
}
