/*
 * Reads and writes the text/uri-list of X drag and drop: parsing keeps only local file URIs and
 * percent-decodes them to native bytes before converting, writing percent-encodes the native bytes
 * of each path.
 */
#include "platform/uri_list.h"

#include "platform/utf.h"

#include <sstream>

namespace tessaro
{

namespace
{

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::wstring> parse_uri_list(const std::string& list)
{
    std::vector<std::wstring> paths;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        // getline drops only the LF; the CR of CR LF endings and any trailing nulls are cut here.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.pop_back();
        // compare is nonzero for lines shorter than the prefix, so those are skipped too.
        if (line.empty() || line[0] == '#' || line.compare(0, 7, "file://") != 0)
            continue;
        std::string rest = line.substr(7);
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            continue;
        std::string path;
        for (std::size_t i = slash; i < rest.size(); ++i) {
            // A percent needs two hex digits after it: "%20" becomes a space, while a "%2" at the
            // end is copied as it stands.
            if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex_value(rest[i + 1]) >= 0 &&
                hex_value(rest[i + 2]) >= 0) {
                path += char(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
                i += 2;
            } else {
                path += rest[i];
            }
        }
        // A decoded %00 would cut the native path short, so such a URI is dropped.
        if (path.find('\0') == std::string::npos)
            paths.push_back(from_native_path(path));
    }
    return paths;
}

std::string make_uri_list(const std::vector<std::wstring>& paths)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string list;
    for (const std::wstring& path : paths) {
        list += "file://";
        // The file's own bytes, so that a name that is not UTF-8 reaches the other program as it is.
        for (unsigned char c : to_native_path(path)) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
            if (plain) {
                list += char(c);
            } else {
                list += '%';
                // Example: byte 0x20 becomes "%20" and byte 0xC3 becomes "%C3".
                list += digits[c >> 4];
                list += digits[c & 15];
            }
        }
        list += "\r\n";
    }
    return list;
}

} // namespace tessaro
