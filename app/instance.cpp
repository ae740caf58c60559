#include "app/instance.h"

#include "app/instance_imp.h"

namespace tessaro
{

instance::instance(const std::wstring& data_folder) : imp(std::make_unique<instance_imp>(this, data_folder))
{
    imp->create_services();
}

instance::~instance() = default;

} // namespace tessaro
