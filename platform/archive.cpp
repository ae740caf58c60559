#include "platform/archive.h"

#include "platform/utf.h"

// The archive templates are instantiated here for our own archive classes.
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/basic_text_oarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/archive/impl/text_oarchive_impl.ipp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace boost::archive
{
template class basic_text_oarchive<tessaro::oarchive>;
template class text_oarchive_impl<tessaro::oarchive>;
template class basic_text_iarchive<tessaro::iarchive>;
template class text_iarchive_impl<tessaro::iarchive>;
} // namespace boost::archive

namespace tessaro
{

namespace
{

const char* const signature = "serialization::archive";
constexpr unsigned library_version = 3;

} // namespace

oarchive::oarchive(std::ostream& os) : text_oarchive_impl<oarchive>(os, boost::archive::no_header)
{
    save(std::string(signature));
    save(library_version);
}

void oarchive::save(const std::wstring& text)
{
    const std::u16string units = to_utf16(text);
    save(std::size_t(units.size()));
    newtoken();
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    os.write(bytes.data(), std::streamsize(bytes.size()));
}

iarchive::iarchive(std::istream& is) : text_iarchive_impl<iarchive>(is, boost::archive::no_header)
{
    const auto here = is.tellg();
    is.seekg(0, std::ios::end);
    const auto end = is.tellg();
    is.seekg(here);
    if (here < 0 || end < here)
        throw archive_error("archive input is not seekable");
    end_ = std::uint64_t(end);

    std::string sig;
    load(sig);
    if (sig != signature)
        throw archive_error("not an archive");
    unsigned version = 0;
    text_iarchive_impl<iarchive>::load(version);
    if (version > boost::archive::BOOST_ARCHIVE_VERSION())
        throw archive_error("archive version not supported");
    set_library_version(boost::serialization::library_version_type(version));
}

std::uint64_t iarchive::remaining()
{
    const auto pos = is.tellg();
    if (pos < 0 || std::uint64_t(pos) > end_)
        return 0;
    return end_ - std::uint64_t(pos);
}

void iarchive::check_count(std::uint64_t n, std::uint64_t bytes_each)
{
    if (bytes_each == 0)
        bytes_each = 1;
    if (n > remaining() / bytes_each)
        throw archive_error("count exceeds the archive");
}

void iarchive::load_binary(void* address, std::size_t count)
{
    // Four characters of base64 carry three bytes.
    if (count / 3 > remaining() / 4)
        throw archive_error("binary block exceeds the archive");
    text_iarchive_impl<iarchive>::load_binary(address, count);
}

void iarchive::load(std::string& text)
{
    std::size_t size = 0;
    text_iarchive_impl<iarchive>::load(size);
    check_count(size + 1);
    is.get();
    text.resize(size);
    if (size > 0)
        is.read(text.data(), std::streamsize(size));
    if (!is)
        throw archive_error("string cut short");
}

void iarchive::load(std::wstring& text)
{
    std::size_t size = 0;
    text_iarchive_impl<iarchive>::load(size);
    check_count(size, 2);
    is.get();
    std::string bytes(size * 2, '\0');
    if (size > 0)
        is.read(bytes.data(), std::streamsize(bytes.size()));
    if (!is)
        throw archive_error("wide string cut short");
    std::u16string units(size, u'\0');
    for (std::size_t i = 0; i < size; ++i)
        units[i] = char16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8));
    text = from_utf16(units);
}

void iarchive::load(boost::serialization::collection_size_type& count)
{
    std::size_t n = 0;
    text_iarchive_impl<iarchive>::load(n);
    check_count(n);
    count = boost::serialization::collection_size_type(n);
}

namespace
{

// Writes bytes to a new temporary file beside path; returns its name, or empty on failure.
std::string write_temporary(const std::string& path, const std::string& bytes)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return {};
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += std::size_t(n);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

} // namespace

bool write_file_atomically(const std::wstring& path, const std::string& bytes)
{
    const std::string target = to_utf8(path);
    if (target.empty())
        return false;
    const std::string temp = write_temporary(target, bytes);
    if (temp.empty())
        return false;
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool read_whole_file(const std::wstring& path, std::string& bytes, std::uint64_t max_size)
{
    std::ifstream in(to_utf8(path), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0 || std::uint64_t(size) > max_size)
        return false;
    in.seekg(0);
    bytes.assign(std::size_t(size), '\0');
    if (size > 0)
        in.read(bytes.data(), size);
    return bool(in);
}

std::string write_archive_text(const std::function<void(oarchive&)>& body)
{
    std::ostringstream out(std::ios::binary);
    {
        oarchive ar(out);
        body(ar);
    }
    if (!out)
        throw archive_error("archive write failed");
    return out.str();
}

bool read_archive_text(const std::string& text, const std::function<void(iarchive&)>& body)
{
    try {
        std::istringstream in(text, std::ios::binary);
        iarchive ar(in);
        body(ar);
        return true;
    } catch (...) {
        return false;
    }
}

bool write_archive_file(const std::wstring& path, const std::function<void(oarchive&)>& body)
{
    try {
        return write_file_atomically(path, write_archive_text(body));
    } catch (...) {
        return false;
    }
}

bool read_archive_file(const std::wstring& path, const std::function<void(iarchive&)>& body)
{
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return false;
    return read_archive_text(bytes, body);
}

} // namespace tessaro
