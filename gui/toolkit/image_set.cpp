/*
 * Holds the loaded bitmap of each state entry and a parallel array of resolved pointers. resolve
 * rebuilds that array after every set_image, so each entry points at its own image or at a
 * fallback. pick reads only the resolved array, so it returns null when neither a state's image
 * nor any of its fallbacks is loaded.
 */
#include "gui/toolkit/image_set.h"

namespace tessaro
{

const wchar_t* image_set::suffix(int entry)
{
    static const wchar_t* const names[image_entry_count] = {L"", L"_o", L"_d", L"_s", L"_os", L"_x", L"_xs"};
    // An out-of-range entry gets the base's empty suffix.
    return entry >= 0 && entry < image_entry_count ? names[entry] : L"";
}

void image_set::set_image(int entry, bitmap image)
{
    // An out-of-range entry is ignored and resolve does not run.
    if (entry < 0 || entry >= image_entry_count)
        return;
    images_[entry] = std::move(image);
    resolve();
}

void image_set::resolve()
{
    auto loaded_or = [this](int entry, const bitmap* fallback) -> const bitmap* {
        return images_[entry].empty() ? fallback : &images_[entry];
    };
    const bitmap* normal = loaded_or(image_base, nullptr);
    resolved_[image_base] = normal;
    resolved_[image_hover] = loaded_or(image_hover, normal);
    resolved_[image_pressed] = loaded_or(image_pressed, normal);
    resolved_[image_selected] = loaded_or(image_selected, normal);
    // Order matters: selected and disabled are resolved before the entries that fall back on them.
    // A selected-hover with neither "_os" nor "_s" loaded therefore ends at the base image, or at
    // null if the base is empty too.
    resolved_[image_selected_hover] = loaded_or(image_selected_hover, resolved_[image_selected]);
    resolved_[image_disabled] = loaded_or(image_disabled, normal);
    resolved_[image_disabled_selected] = loaded_or(image_disabled_selected, resolved_[image_disabled]);
}

const bitmap* image_set::pick(const widget_state& s) const
{
    // Disabled wins over pressed and hover: a disabled selected widget takes "_xs", and any other
    // disabled widget takes "_x".
    if (s.disabled)
        return resolved_[s.selected ? image_disabled_selected : image_disabled];
    if (s.pressed)
        return resolved_[image_pressed];
    if (s.selected && s.hover)
        return resolved_[image_selected_hover];
    if (s.hover)
        return resolved_[image_hover];
    if (s.selected)
        return resolved_[image_selected];
    return resolved_[image_base];
}

const bitmap* image_set::pick(const widget& w) const
{
    return pick(state_of(w));
}

std::unique_ptr<image_set> load_image_set(bool sliced, insets cuts, const std::wstring& name)
{
    auto set = std::make_unique<image_set>(sliced, cuts);
    // Every entry is set through set_image, so resolve runs once per entry, seven times in all.
    for (int entry = 0; entry < image_entry_count; ++entry)
        set->set_image(entry, bitmap::deferred(name + image_set::suffix(entry)));
    return set;
}

} // namespace tessaro
