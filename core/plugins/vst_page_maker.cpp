/*
 * Keeps one page maker for the whole process in a function-local static, where it is installed,
 * read and called. A mutex guards a list of pages made for plug-ins. Pages join the list when made
 * and leave it when destroyed. release hands the pages still listed for a plug-in to their
 * disposers.
 */
#include "core/plugins/vst_page_maker.h"

namespace tessaro
{

namespace
{

vst_page_maker::maker& vst_page_maker_function()
{
    static vst_page_maker::maker make;
    return make;
}

} // namespace

void vst_page_maker::install(maker make)
{
    vst_page_maker_function() = std::move(make);
}

vst_page_maker::maker vst_page_maker::current()
{
    return vst_page_maker_function();
}

widget* vst_page_maker::make(plugin_vst* plugin)
{
    // An empty maker gives null, so there is no page until one is installed.
    return vst_page_maker_function() ? vst_page_maker_function()(plugin) : nullptr;
}

} // namespace tessaro

#include <mutex>
#include <vector>

namespace tessaro
{

namespace
{

struct listed_plugin_page {
    plugin_interface* plugin;
    widget* page;
    plugin_pages::disposer dispose;
};

std::mutex& plugin_pages_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<listed_plugin_page>& plugin_pages_list()
{
    static std::vector<listed_plugin_page> list;
    return list;
}

} // namespace

void plugin_pages::add(plugin_interface* plugin, widget* page, disposer dispose)
{
    if (!page)
        return;
    std::lock_guard<std::mutex> guard(plugin_pages_mutex());
    plugin_pages_list().push_back({plugin, page, std::move(dispose)});
}

void plugin_pages::forget(widget* page)
{
    std::lock_guard<std::mutex> guard(plugin_pages_mutex());
    auto& list = plugin_pages_list();
    // Removes every entry for the page, duplicates included.
    for (auto it = list.begin(); it != list.end();)
        it = it->page == page ? list.erase(it) : it + 1;
}

void plugin_pages::release(plugin_interface* plugin)
{
    // Disposers run after the lock is dropped, so a disposer that destroys its page can call
    // forget, which takes the same mutex again.
    std::vector<listed_plugin_page> going;
    {
        std::lock_guard<std::mutex> guard(plugin_pages_mutex());
        auto& list = plugin_pages_list();
        for (auto it = list.begin(); it != list.end();) {
            if (it->plugin == plugin) {
                going.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (listed_plugin_page& p : going)
        if (p.dispose)
            p.dispose(p.page);
}

} // namespace tessaro
