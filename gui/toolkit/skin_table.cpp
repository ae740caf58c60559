/*
 * Holds the one constant table of the skin's 159 image sets and hands it out as a fixed-size span.
 * Small constexpr builders give each entry its file prefix and its cutting: "fix_" and "ico_"
 * entries are unsliced, while the "var_" frames and tiles and the slider track are sliced with
 * their insets. A compile-time check ties each entry's number to its position. The suffix lookup
 * turns a skin_variant bit position into the file-name suffix of that variant.
 */
#include "gui/toolkit/skin_table.h"

namespace tessaro
{

namespace
{

// One-letter shorthands for the skin_variant bits keep each table row on one line: O is hover, D
// pressed, S selected, OS selected hover, X disabled and XS disabled selected.
constexpr unsigned O = skin_hover, D = skin_pressed, S = skin_selected, OS = skin_selected_hover,
                   X = skin_disabled, XS = skin_disabled_selected;
// These are common unions of those bits, and none means only the base image is listed. For
// example, odsos is 1|2|4|8 = 15, odsosx adds 16 to make 31, and all adds 32 to make 63, which is
// every variant.
constexpr unsigned none = 0, od = O | D, odx = O | D | X, odsos = O | D | S | OS, odsosx = odsos | X,
                   all = odsosx | XS;

// Builds an unsliced entry with the "fix_" prefix. The trailing false and empty braces leave the
// entry with no cuts.
constexpr skin_image_info fix(int n, const char* name, int32_t w, int32_t h, unsigned v)
{
    return {n, "fix_", name, w, h, v, false, {}};
}

// Works the same as fix but uses the "ico_" prefix. For example, ico(8, "window_close", …) has the
// file stem "ico_window_close".
constexpr skin_image_info ico(int n, const char* name, int32_t w, int32_t h, unsigned v)
{
    return {n, "ico_", name, w, h, v, false, {}};
}

// Frames: nine pieces with equal insets.
constexpr skin_image_info frame(int n, const char* name, int32_t w, int32_t h, unsigned v, int32_t inset)
{
    // Gives every side the same inset and uses the "var_" prefix. For example, inset 6 on an 18×18
    // frame leaves a 6×6 centre inside four 6-pixel borders.
    return {n, "var_", name, w, h, v, true, {inset, inset, inset, inset}};
}

// Tiles: sliced with insets 0, so drawn stretched whole.
constexpr skin_image_info tile(int n, const char* name, int32_t w, int32_t h, unsigned v)
{
    // Shares frame's "var_" prefix and sliced flag. Only the insets differ, and here they are
    // default-constructed.
    return {n, "var_", name, w, h, v, true, {}};
}

// A slider's track drawn across the slider, whatever its width: the ends are kept, the groove
// between them (and the mark at its middle) is stretched.
constexpr skin_image_info track(int n, const char* name, int32_t w, int32_t h, unsigned v, int32_t end)
{
    // This is the only builder that sets sliced while keeping the "fix_" prefix. The end value
    // fills the first two inset fields and the last two are 0. For example, track_pan_back is 48
    // wide with end 9, which leaves 48 − 2×9 = 30 pixels of groove between the kept ends.
    return {n, "fix_", name, w, h, v, true, {end, end, 0, 0}};
}

// Sizes follow the widgets that show each set; sets no widget shows get a plain size of their kind.
constexpr std::array<skin_image_info, skin_image_set_count> table = {{
    fix(0, "splash_welcome", 672, 265, od),
    fix(1, "splash_menu", 672, 265, od),
    fix(2, "splash_rack", 672, 265, od),
    fix(3, "splash_tracks", 672, 265, od),
    fix(4, "splash_transport", 672, 265, od),
    fix(5, "splash_programs", 672, 265, od),
    fix(6, "splash_clips", 672, 265, od),
    fix(7, "splash_states", 672, 265, od),
    ico(8, "window_close", 18, 18, none),
    ico(9, "scrollbar_arrow_down", 18, 18, odx),
    ico(10, "scrollbar_arrow_up", 18, 18, odx),
    ico(11, "scrollbar_arrow_right", 18, 18, odx),
    ico(12, "scrollbar_arrow_left", 18, 18, odx),
    ico(13, "select_down", 18, 18, odx),
    ico(14, "select_up", 18, 18, odx),
    ico(15, "select_right", 18, 18, od),
    ico(16, "select_left", 18, 18, od),
    ico(17, "tree_arrow_right", 18, 18, od),
    ico(18, "tree_arrow_down", 18, 18, od),
    ico(19, "checkbox", 18, 18, odsos),
    ico(20, "store", 18, 18, none),
    ico(21, "clip_play", 18, 18, all),
    ico(22, "clip_lock", 18, 18, all),
    ico(23, "menu_foot_loop", 54, 42, odsos),
    ico(24, "menu_foot_clip", 54, 42, odsos),
    ico(25, "menu_foot_sync", 54, 42, all),
    ico(26, "transport_start", 54, 42, all),
    ico(27, "transport_stop", 54, 42, odx),
    ico(28, "transport_record", 54, 42, odsos),
    ico(29, "transport_rewind", 54, 42, odx),
    ico(30, "transport_backward", 54, 42, odx),
    ico(31, "transport_forward", 54, 42, odx),
    ico(32, "context_menu", 18, 18, odsosx),
    ico(33, "automation_hide", 18, 18, od),
    ico(34, "select_mode", 18, 18, odsos),
    ico(35, "zoom_horizontal", 18, 18, none),
    ico(36, "zoom_vertical", 18, 18, odx),
    ico(37, "pianoroll_undo", 36, 18, odx),
    ico(38, "pianoroll_redo", 36, 18, odx),
    ico(39, "pianoroll_mute", 18, 18, none),
    ico(40, "pianoroll_accent", 18, 18, none),
    ico(41, "pianoroll_stretch", 18, 18, none),
    ico(42, "pianoroll_cycle", 18, 18, none),
    ico(43, "pianoroll_length", 18, 18, none),
    ico(44, "pianoroll_velo", 18, 18, none),
    ico(45, "length_dialog", 18, 18, od),
    fix(46, "slot_level_draw", 18, 18, none),
    fix(47, "slot_pan_draw", 18, 18, none),
    fix(48, "slot_bus_draw", 18, 18, none),
    fix(49, "slot_control_draw", 18, 18, none),
    fix(50, "slot_parameter_draw", 18, 18, odx),
    fix(51, "slot_meter_draw", 18, 77, none),
    fix(52, "track_meter_draw", 18, 77, D | S),
    fix(53, "track_level_draw", 48, 18, odsos),
    fix(54, "track_pan_draw", 18, 18, od),
    fix(55, "track_send_draw", 24, 18, odsos),
    fix(56, "master_meter_draw", 48, 175, od),
    fix(57, "master_meter_left", 24, 18, S),
    fix(58, "master_meter_right", 24, 18, S),
    fix(59, "menu_head_browser", 60, 42, odsos),
    fix(60, "menu_head_librarian", 60, 42, odsos),
    fix(61, "menu_head_goback", 54, 42, odx),
    fix(62, "menu_head_gofore", 54, 42, odx),
    fix(63, "menu_head_fullscreen", 54, 42, odx),
    fix(64, "menu_head_mixer", 60, 42, odsos),
    fix(65, "menu_head_midi", 60, 42, odsos),
    fix(66, "menu_head_control", 60, 42, odsos),
    fix(67, "menu_head_editor", 60, 42, odsos),
    fix(68, "menu_head_setup", 60, 42, odsos),
    fix(69, "menu_head_remote", 60, 42, odsos),
    fix(70, "menu_head_pianoroll", 60, 42, odsos),
    fix(71, "menu_head_playlist", 60, 42, odsos),
    fix(72, "menu_head_project", 60, 42, odsos),
    fix(73, "menu_head_options", 60, 42, odsos),
    fix(74, "menu_foot_disp", 120, 36, od),
    fix(75, "menu_foot_mode", 54, 42, all),
    fix(76, "menu_foot_trans", 54, 42, all),
    fix(77, "menu_foot_time", 102, 42, odsos),
    fix(78, "menu_foot_bpm", 54, 42, odx),
    fix(79, "slot_off_menu", 18, 16, odsos),
    fix(80, "slot_off_editor", 18, 16, X),
    fix(81, "slot_off_label", 102, 32, odsos),
    fix(82, "slot_on_menu", 18, 16, odsos),
    fix(83, "slot_on_editor", 18, 16, od),
    fix(84, "slot_on_label", 102, 32, odsos),
    fix(85, "slot_on_effect", 102, 32, odsos),
    fix(86, "slot_level_back", 72, 18, none),
    fix(87, "slot_pan_back", 48, 18, none),
    fix(88, "slot_bus_back", 60, 18, none),
    fix(89, "slot_control_back", 72, 20, none),
    fix(90, "slot_parameter_back", 156, 18, odx),
    fix(91, "slot_meter_back", 24, 83, none),
    fix(92, "slot_mute", 36, 18, odsos),
    fix(93, "slot_solo", 36, 18, odsos),
    fix(94, "slot_send", 18, 18, odsos),
    fix(95, "slot_channel", 36, 18, none),
    fix(96, "slot_chain", 36, 32, odsos),
    fix(97, "slot_midifx", 36, 32, odsos),
    fix(98, "slot_keytrack", 36, 32, odsos),
    fix(99, "track_off_menu", 24, 18, od),
    fix(100, "track_off_mute", 24, 18, X | XS),
    fix(101, "track_off_solo", 24, 18, X | XS),
    fix(102, "track_off_label", 72, 32, odsos),
    fix(103, "track_off_playlist", 72, 35, odsos),
    fix(104, "track_on_menu", 24, 18, odsos),
    fix(105, "track_on_mute", 24, 18, odsos),
    fix(106, "track_on_solo", 24, 18, odsos),
    fix(107, "track_on_label", 72, 32, odsos),
    fix(108, "track_on_label_fx", 72, 32, odsos),
    fix(109, "track_on_playlist", 72, 35, odsos),
    fix(110, "track_send", 24, 18, odsos),
    fix(111, "track_toggle", 24, 18, odsos),
    fix(112, "track_prepost", 24, 18, odsos),
    fix(113, "track_thrumute", 24, 18, odsos),
    fix(114, "track_meter_back", 24, 83, D | S),
    fix(115, "track_level_back", 48, 83, odsos),
    track(116, "track_pan_back", 48, 18, od, 9),
    fix(117, "track_send_back", 24, 83, odsos),
    fix(118, "track_offset", 72, 18, od),
    frame(119, "outer_text_item", 18, 18, all, 6),
    frame(120, "outer_text_head", 18, 18, odx, 6),
    frame(121, "inner_text_item", 18, 18, all, 6),
    frame(122, "inner_text_head", 18, 18, odsosx, 6),
    frame(123, "inner_text_sub", 18, 18, all, 6),
    frame(124, "inner_text_heading", 18, 18, none, 6),
    frame(125, "inner_text_label", 18, 18, none, 6),
    frame(126, "inner_rack_heading", 18, 18, none, 6),
    frame(127, "outer_icon_control", 18, 18, odx, 6),
    frame(128, "outer_icon_item", 18, 18, all, 6),
    frame(129, "outer_icon_head", 18, 18, odsosx, 6),
    frame(130, "inner_icon_control", 18, 18, all, 6),
    frame(131, "inner_icon_item", 18, 18, all, 6),
    frame(132, "inner_icon_head", 18, 18, odsosx, 6),
    frame(133, "inner_icon_sub", 18, 18, odx, 6),
    frame(134, "scrollbar_hori", 18, 18, odx, 6),
    frame(135, "scrollbar_verti", 18, 18, odx, 6),
    frame(136, "scrollbar_hori_bed", 18, 18, odx, 6),
    frame(137, "scrollbar_verti_bed", 18, 18, odx, 6),
    frame(138, "separator_vertical", 6, 18, od, 2),
    fix(139, "submenu_filler", 672, 1, none),
    ico(140, "sash_updown", 18, 18, od),
    fix(141, "keyboard3", 384, 18, S),
    fix(142, "keyboard4", 512, 32, S),
    fix(143, "editing_zoom", 72, 36, od),
    fix(144, "editing_time", 672, 36, D),
    fix(145, "playlist_back", 618, 35, D | S),
    tile(146, "roll_black", 582, 12, none),
    tile(147, "roll_white", 582, 12, none),
    tile(148, "keys_black", 44, 12, D | S | X),
    tile(149, "keys_white", 71, 12, D | S | X),
    tile(150, "keys_drum", 72, 18, D | S | X),
    tile(151, "note", 16, 12, S | X | XS | D),
    tile(152, "drum", 16, 18, S | X | XS | D),
    tile(153, "time", 16, 18, O),
    tile(154, "play", 16, 18, none),
    tile(155, "bar", 3, 36, O),
    tile(156, "selection", 16, 16, none),
    tile(157, "playpart", 18, 35, S),
    fix(158, "metric_foot", 1, 6, none),
}};

// Walks the table at compile time and checks that each entry's number equals its index. A row that
// is dropped or swapped fails the check. For example, with only 158 initialisers the last of the
// 159 elements would be value-initialised with number 0 instead of 158.
constexpr bool numbered_in_order()
{
    for (int i = 0; i < skin_image_set_count; ++i)
        if (table[std::size_t(i)].number != i)
            return false;
    return true;
}
// Makes a misnumbered row a build error, which is what lets skin_image_table()[n] stand for image
// set n without a search.
static_assert(numbered_in_order(), "every image set sits at its own number");

} // namespace

// Maps a bit position of skin_variant to its suffix: variant 1u << i uses suffix i. For example, i
// = 3 (skin_selected_hover, value 8) gives "_os".
const char* skin_variant_suffix(int i)
{
    // The order must follow the enum's bit order, because the index is the bit position.
    static constexpr std::array<const char*, skin_variant_count> suffixes = {"_o",  "_d", "_s",
                                                                             "_os", "_x", "_xs"};
    // Any index outside 0 to 5, negative ones included, gets an empty suffix instead of indexing
    // past the array.
    return i >= 0 && i < skin_variant_count ? suffixes[std::size_t(i)] : "";
}

std::span<const skin_image_info, skin_image_set_count> skin_image_table()
{
    // The span has a fixed extent of 159 and read-only elements. It refers to a table with static
    // storage, so it stays valid for the whole program.
    return std::span<const skin_image_info, skin_image_set_count>(table);
}

} // namespace tessaro
