// A font as the skin names it: face, size and style. Text is laid out by the canvas with this
// description at a pinned 96 dpi.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tessaro
{

class font
{
  public:
    font(const std::wstring& face, int points, bool bold, bool italic, bool underline, bool cleartype);

    // Replaces the description in place, so that everything holding this font sees the new one.
    void reset(const std::wstring& face, int points, bool bold, bool italic, bool underline, bool cleartype);

    const std::wstring& face() const { return face_; }
    int points() const { return points_; }
    // The character height in pixels as a negative number: -points * 96 / 72, rounded.
    int height() const { return height_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    bool underline() const { return underline_; }
    bool cleartype() const { return cleartype_; }
    // Numbers that change while playing (position, tempo, load) are set in a monospaced face, so
    // that their digits keep their places. A role of the holder: reset keeps it.
    void set_numeric(bool numeric);
    bool numeric() const { return numeric_; }

    // Prepared when the description changes, for text drawn many times: the family of
    // font_family, and a number that every font drawing alike shares (family, height and style).
    const std::string& family() const { return family_; }
    uint32_t description_id() const { return description_id_; }

  private:
    void prepare();

    std::wstring face_;
    std::string family_;
    uint32_t description_id_ = 0;
    int points_ = 0;
    int height_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
    bool cleartype_ = true;
    bool numeric_ = false;
};

// The installed family that draws a font: the skin names Windows faces, which map to the metric
// twins the setup installs (Liberation Sans for the sans-serif faces, DejaVu Sans Mono for the
// fixed-pitch ones and for numeric fonts); any other name is handed to fontconfig as it is.
const std::string& font_family(const font& f);

// The character height of a font of that many points on the 96-dpi screen (negative, as stored).
int font_height_for_points(int points);

std::unique_ptr<font> make_font(const std::wstring& face, int points, bool bold, bool italic, bool underline);
// Makes the holder's font anew, never underlined.
void reset_font(font& holder, const std::wstring& face, int points, bool cleartype, bool bold, bool italic);

} // namespace tessaro
