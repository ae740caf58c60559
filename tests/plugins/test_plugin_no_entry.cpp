// A library with the VST 2 entry only and no tessaro_main.
extern "C" void* VSTPluginMain(void*)
{
    return nullptr;
}
