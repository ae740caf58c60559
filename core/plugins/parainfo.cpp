/*
 * Reads one parameter's kind, name and range from the instance, and starts its learned range at
 * that full range.
 */
#include "core/plugins/parainfo.h"

#include "core/plugins/plugin_interface.h"

namespace tessaro
{

parainfo parainfo::from_plugin(plugin_interface& plugin, int n)
{
    parainfo p;
    p.index = n;
    p.kind = plugin.parameter_type(n);
    const wchar_t* text = plugin.parameter_name(n);
    // A null name becomes an empty string.
    p.name = text ? text : L"";
    if (p.kind == continuous) {
        p.minimum = plugin.parameter_minimum(n);
        p.maximum = plugin.parameter_maximum(n);
        p.learned_minimum = p.minimum;
        p.learned_maximum = p.maximum;
    } else if (p.kind == stepped) {
        // A stepped parameter keeps its float range at zero and learns over its integer bounds;
        // any other kind keeps the default 0 to 1.
        p.minimum = 0.0f;
        p.maximum = 0.0f;
        p.integer_minimum = plugin.integer_minimum(n);
        p.integer_maximum = plugin.integer_maximum(n);
        p.learned_minimum = float(p.integer_minimum);
        p.learned_maximum = float(p.integer_maximum);
    }
    return p;
}

} // namespace tessaro
