/*
 * Keeps the process-wide page deleter in a function-local static, which install replaces and
 * dispose calls.
 */
#include "core/plugins/slot_editor_pages.h"

namespace tessaro
{

namespace
{

slot_editor_pages::deleter& slot_page_deleter()
{
    static slot_editor_pages::deleter remove;
    return remove;
}

} // namespace

void slot_editor_pages::install(deleter remove)
{
    slot_page_deleter() = std::move(remove);
}

bool slot_editor_pages::installed()
{
    return bool(slot_page_deleter());
}

slot_editor_pages::deleter slot_editor_pages::current()
{
    return slot_page_deleter();
}

void slot_editor_pages::dispose(widget* page, instance* application)
{
    // A null page, or no installed deleter, leaves the page alone.
    if (page && slot_page_deleter())
        slot_page_deleter()(page, application);
}

} // namespace tessaro
