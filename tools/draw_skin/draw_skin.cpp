// Draws the program's default skin into a data folder's "GUI/Default", checks a skin folder against
// the image table, or renders a contact sheet of every image for review.
//
//   draw_skin <data folder>                  writes every image of the default skin
//   draw_skin --check <data folder> [style]  loads the skin and reports missing or wrongly sized files
//   draw_skin --preview <file.png> <data folder> [x y w h scale]  a mock-up of the main window
//   draw_skin --sheet <file.png> [scale [first [last]]]  draws image sets first to last, enlarged
#include "tools/draw_skin/skin_check.h"
#include "tools/draw_skin/skin_preview.h"
#include "tools/draw_skin/skin_writer.h"

#include "gui/toolkit/skin_table.h"
#include "platform/utf.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace tessaro;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--check" && argc >= 3) {
        const std::wstring style = argc >= 4 ? from_utf8(argv[3]) : L"Default";
        const std::vector<std::string> faults = check_skin(from_utf8(argv[2]), style);
        for (const std::string& fault : faults)
            std::printf("%s\n", fault.c_str());
        if (faults.empty())
            std::printf("skin complete\n");
        return faults.empty() ? 0 : 1;
    }
    if (mode == "--sheet" && argc >= 3) {
        const int scale = argc >= 4 ? std::atoi(argv[3]) : 2;
        const int first = argc >= 5 ? std::atoi(argv[4]) : -1;
        const int last = argc >= 6 ? std::atoi(argv[5]) : skin_image_set_count - 1;
        return write_contact_sheet(from_utf8(argv[2]), scale > 0 ? scale : 2, first, last) ? 0 : 1;
    }
    if (mode == "--preview" && argc >= 4) {
        rect area;
        int scale = 1;
        if (argc >= 9) {
            area = rect(std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[4]), std::atoi(argv[5]));
            scale = std::atoi(argv[8]);
        }
        return write_skin_preview(from_utf8(argv[2]), from_utf8(argv[3]), area, scale) ? 0 : 1;
    }
    if (argc == 2 && !mode.starts_with("--")) {
        const int written = write_default_skin(from_utf8(argv[1]));
        if (written < 0) {
            std::fprintf(stderr, "draw_skin: cannot write the skin into %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: draw_skin <data folder> | --check <data folder> [style] | --sheet <file.png> [scale]\n");
    return 2;
}
