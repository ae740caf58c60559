#pragma once
// One parameter of a slot's plug-in instance: its range, its remote controller and
// the automation target it is assigned to.
#include "platform/archive.h"

#include <string>

namespace tessaro
{

class plugin_interface;

struct parainfo {
    enum kinds : int { continuous = 1, stepped = 2 };
    // Remote controllers besides the controller numbers 0..127.
    enum remotes : int { pitch_wheel = 128, channel_pressure = 129 };

    int index = -1;
    int kind = continuous;
    std::wstring name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int integer_minimum = 0;
    int integer_maximum = 0;
    int remote_controller = -1;
    float learned_minimum = 0.0f;
    float learned_maximum = 1.0f;
    int automation_target = -1;
    // Takes part in the parameter pages' Random; not archived, so every new table starts cleared.
    bool random = false;

    // Parameter n of the instance, unassigned.
    static parainfo from_plugin(plugin_interface& plugin, int n);

    // The archive keeps only what the user assigned; the rest comes from the instance.
    template <class A> void serialize(A& ar, unsigned)
    {
        ar& index& kind& remote_controller& learned_minimum& learned_maximum;
    }
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::parainfo, 0)
