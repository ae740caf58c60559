// The file menu of the main window's menu heads.
#include "app/instance_imp.h"

namespace tessaro
{

void instance_imp::file_menu(int command)
{
    (void)command;
}

} // namespace tessaro
