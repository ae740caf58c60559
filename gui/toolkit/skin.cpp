/*
 * Builds the process skin in a fixed order: metrics, palette colours, fonts and deferred
 * backgrounds come first. The colour and font sets that index those follow, then the image sets
 * from the image table. The painters come last because they point into the backgrounds, colours
 * and image sets. A filled metrics table marks the skin as loaded, so later load calls return at
 * once. The process skin is a function-local static, and its destructor resets each table's
 * entries before the vectors themselves go.
 */
#include "gui/toolkit/skin.h"

#include "gui/toolkit/popup_look.h"
#include "gui/toolkit/skin_folder.h"
#include "gui/toolkit/skin_palette.h"
#include "gui/toolkit/skin_table.h"
#include "platform/globals.h"
#include "platform/utf.h"
#include "platform/window_icon.h"

namespace tessaro
{

namespace
{

template <typename table> void release(table& entries)
{
    for (auto& entry : entries)
        entry.reset();
}

void load_colours(skin& s, const std::wstring& folder)
{
    // The palette is read once and released when loading ends.
    const skin_palette palette = read_skin_palette(bitmap(folder + L"palette"));
    for (const uint32_t rgb : palette)
        s.colours.push_back(std::make_unique<colour>(make_colour(rgb)));
}

void load_fonts(skin& s)
{
    struct spec {
        int points;
        bool bold;
        bool italic;
        bool underline;
    };
    constexpr spec fonts[12] = {{8, false, false, false}, {8, false, false, false}, {8, true, false, false},
                                {8, false, true, false},  {9, true, false, false},  {9, true, false, false},
                                {8, false, false, false}, {11, true, false, false}, {10, true, false, false},
                                {9, true, false, true},   {8, true, false, false},  {8, false, false, false}};
    for (const spec& f : fonts)
        s.fonts.push_back(make_font(L"Arial", f.points, f.bold, f.italic, f.underline));
    // Font 5 is the displays' font (CPU load, position, tempo): numbers that change while playing.
    s.fonts[5]->set_numeric(true);
}

void make_colour_sets(skin& s)
{
    // Set k takes five consecutive palette colours, so set 3 uses colours 15 to 19. The last two
    // sets repeat colour 58 or 59 in four slots with the fifth empty, so the palette needs at
    // least 60 entries.
    auto c = [&s](int k) { return *s.colours[std::size_t(k)]; };
    for (int k = 0; k < 10; ++k)
        s.colour_sets.push_back(
            std::make_unique<colour_set>(c(5 * k), c(5 * k + 1), c(5 * k + 2), c(5 * k + 3), c(5 * k + 4)));
    for (const int k : {58, 59})
        s.colour_sets.push_back(std::make_unique<colour_set>(c(k), c(k), c(k), c(k), std::nullopt));
}

void make_font_sets(skin& s)
{
    // Sets 1 and 2 show fonts 2 and 1.
    for (int k = 0; k < 12; ++k) {
        const int f = k == 1 ? 2 : k == 2 ? 1 : k;
        s.font_sets.push_back(std::make_unique<font_set>(s.fonts[std::size_t(f)].get()));
    }
}

void make_painters(skin& s)
{
    // Colour 50 also serves as the fallback of both dialog painters. The first of them carries
    // every background and the second none.
    s.solid_painters.push_back(std::make_unique<solid_painter>(*s.colours[50]));
    auto backdrop = std::make_unique<dialog_painter>();
    for (const auto& background : s.backgrounds)
        backdrop->add_background(background.get());
    backdrop->fallback = *s.colours[50];
    s.dialog_painters.push_back(std::move(backdrop));
    auto plain = std::make_unique<dialog_painter>();
    plain->fallback = *s.colours[50];
    s.dialog_painters.push_back(std::move(plain));
    // The bitmap and pattern painter tables are left empty.
    s.bitmap_painters.clear();
    s.pattern_painters.clear();
    // There is one state painter per painter number, each showing the image set that
    // skin_painter_image_set maps it to, so the image sets must be loaded first.
    for (int p = 0; p < skin_state_painter_count; ++p)
        s.state_painters.push_back(
            std::make_unique<state_painter>(s.image_sets[std::size_t(skin_painter_image_set(p))].get()));
}

} // namespace

skin::~skin()
{
    release(colours);
    release(fonts);
    release(backgrounds);
    release(colour_sets);
    release(font_sets);
    release(image_sets);
    release(solid_painters);
    release(bitmap_painters);
    release(dialog_painters);
    release(state_painters);
    release(pattern_painters);
}

skin& get_skin()
{
    static skin instance;
    return instance;
}

int skin_painter_image_set(int painter)
{
    // Painters map in runs onto image sets. Painter 20 gives 99 + 1 = 100, painter 55 gives the
    // third entry of rest, 136, and numbers above 58 give -1.
    if (painter <= 17)
        return 74 + painter;
    if (painter == 18)
        return 95;
    if (painter <= 35)
        return 99 + (painter - 19);
    if (painter <= 37)
        return 116 + (painter - 36);
    if (painter <= 52)
        return 119 + (painter - 38);
    constexpr int rest[] = {138, 140, 136, 137, 144, 145}; // painters 53 to 58
    return painter <= 58 ? rest[painter - 53] : -1;
}

void load_skin(const std::wstring& style_name)
{
    skin& s = get_skin();
    // Once metrics are set, everything is skipped, the popup colours and window icon included.
    if (!s.metrics.empty())
        return;
    load_skin(s, globals::get().data_folder(), style_name);
    set_popup_colours(skin_popup_colours(s));
    set_window_icon(
        bitmap(skin_folder(globals::get().data_folder(), style_name) + from_utf8(skin_app_icon_name)));
}

void load_skin(skin& s, const std::wstring& data_folder, const std::wstring& style_name)
{
    if (!s.metrics.empty())
        return;
    const std::wstring folder = skin_folder(data_folder, style_name);
    const int32_t u = 6;
    // With u = 6 the metrics are 6, 72, 42, 120 and 120.
    s.metrics = {u, 12 * u, 7 * u, 20 * u, 20 * u};
    load_colours(s, folder);
    load_fonts(s);
    for (const char* name : skin_background_names)
        s.backgrounds.push_back(std::make_unique<bitmap>(bitmap::deferred(folder + from_utf8(name))));
    make_colour_sets(s);
    make_font_sets(s);
    for (const skin_image_info& info : skin_image_table())
        s.image_sets.push_back(load_image_set(info.sliced, info.cuts, folder + from_utf8(info.file_stem())));
    make_painters(s);
}

} // namespace tessaro
