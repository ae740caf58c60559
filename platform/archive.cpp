/*
 * Builds text archives on Boost's text archive implementation and saves files atomically. oarchive
 * writes its own header, a signature then a version, and stores wide strings as a count followed
 * by raw little-endian UTF-16 bytes. iarchive reads that header, measures the stream length once,
 * and rejects any count, string or binary block larger than the bytes remaining before it
 * allocates. Saving writes a temporary file beside the link-resolved target, syncs it and renames
 * it over the target. Reading loads a whole file and runs a body on it, reporting failure as
 * false, with a flag for class versions newer than this program writes.
 */
#include "platform/archive.h"

#include "platform/utf.h"

// The archive templates are instantiated here for our own archive classes.
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/basic_text_oarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/archive/impl/text_oarchive_impl.ipp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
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
// The library version written into each header; the reader accepts any version up to Boost's own.
constexpr unsigned library_version = 3;

} // namespace

// no_header keeps Boost from writing its header; the signature and version are written here in the
// order iarchive reads them.
oarchive::oarchive(std::ostream& os) : text_oarchive_impl<oarchive>(os, boost::archive::no_header)
{
    save(std::string(signature));
    save(library_version);
}

void oarchive::save(const std::wstring& text)
{
    // The count is in UTF-16 units, then a separator, then each unit low byte first; e.g. L"A" is
    // count 1 then bytes 0x41 0x00.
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
    // The length is measured by seeking to the end and back; a stream that cannot seek throws
    // here.
    const auto here = is.tellg();
    is.seekg(0, std::ios::end);
    const auto end = is.tellg();
    is.seekg(here);
    if (here < 0 || end < here)
        throw archive_error("archive input is not seekable");
    end_ = std::uint64_t(end);

    std::string sig;
    // Read through this class's own string loader, so even the signature's length is checked
    // against the input.
    load(sig);
    if (sig != signature)
        throw archive_error("not an archive");
    unsigned version = 0;
    text_iarchive_impl<iarchive>::load(version);
    // A header claiming a version newer than the linked Boost's is refused.
    if (version > boost::archive::BOOST_ARCHIVE_VERSION())
        throw archive_error("archive version not supported");
    set_library_version(boost::serialization::library_version_type(version));
}

std::uint64_t iarchive::remaining()
{
    const auto pos = is.tellg();
    // An unknown position, or one past the measured end, leaves nothing.
    if (pos < 0 || std::uint64_t(pos) > end_)
        return 0;
    return end_ - std::uint64_t(pos);
}

void iarchive::check_count(std::uint64_t n, std::uint64_t bytes_each)
{
    // Divides instead of multiplying so a huge count cannot overflow; e.g. 100 bytes remaining
    // with 2 bytes each allows at most 50.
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
    // One byte more for the separator that follows the count.
    check_count(size + 1);
    // Skips that separator.
    is.get();
    text.resize(size);
    if (size > 0)
        is.read(text.data(), std::streamsize(size));
    // A short read throws instead of returning part of a string.
    if (!is)
        throw archive_error("string cut short");
}

void iarchive::load(std::wstring& text)
{
    std::size_t size = 0;
    text_iarchive_impl<iarchive>::load(size);
    // Two bytes per unit; the later size*2 allocation is bounded by what remains.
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
    // At least one byte per element, so a collection cannot claim more elements than there are
    // bytes left.
    check_count(n);
    count = boost::serialization::collection_size_type(n);
}

void iarchive::load(boost::archive::version_type& version)
{
    text_iarchive_impl<iarchive>::load(version);
    const unsigned written = written_version_;
    // The limit applies to one read only, then goes back to unknown_version.
    written_version_ = unknown_version;
    // A class version above the limit throws newer_archive_error, which read_archive_text reports
    // through newer.
    if (unsigned(version) > written)
        throw newer_archive_error("class version newer than this program writes");
}

namespace
{

// Writes all bytes and flushes them to the disk.
bool write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // Interrupted writes are retried; partial writes continue from where they stopped.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes gets EIO so callers find errno set.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    // The data reaches the disk before the caller renames the file.
    return fsync(fd) == 0;
}

// The file a save replaces: a link is followed to the file it names (through any chain of
// links), so that the link stays and its target gets the new content.
std::string save_target(const std::string& path)
{
    std::string target = path;
    // Follows at most 40 links; more is treated as a cycle.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        // One byte beyond the expected length, so a result that fills the buffer shows truncation;
        // 255 is used when lstat reports no size.
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || std::size_t(n) >= link.size())
            return {};
        link.resize(std::size_t(n));
        if (link.empty())
            return {};
        if (link[0] == '/') {
            target = link;
        } else {
            const auto slash = target.rfind('/');
            // A relative link is resolved against the folder of the link that holds it.
            target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
        }
    }
    // A cycle of links names no file.
    return {};
}

// Writes bytes to a new temporary file beside path with the given mode; returns its name, or empty
// with the error number in error.
std::string write_temporary(const std::string& path, const std::string& bytes, mode_t mode, int& error)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden file in the target's own folder, so the later rename stays on one filesystem; e.g.
    // "/d/a.txt" gives "/d/.a.txt.XXXXXX", with the X's replaced by mkstemp.
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = errno;
        return {};
    }
    error = 0;
    // EIO stands in when the failing call left errno zero.
    if (fchmod(fd, mode) != 0 || !write_all(fd, bytes))
        error = errno ? errno : EIO;
    // A close error counts only when nothing failed before it.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

} // namespace

write_result write_result::failed(const std::wstring& path, const std::wstring& reason)
{
    // An empty reason is replaced so every failure has text.
    return {path, reason.empty() ? std::wstring(L"Unknown error") : reason};
}

write_result write_result::failed_with(const std::wstring& path, int error_number)
{
    char text[256] = {};
    // The GNU form returns the text, in the buffer or a static one.
    const char* said = strerror_r(error_number, text, sizeof text);
    return failed(path, from_utf8(said ? said : ""));
}

write_result write_file_atomically(const std::wstring& path, const std::string& bytes)
{
    if (path.empty())
        return write_result::failed(path, L"No file name was given.");
    const std::string target = save_target(to_native_path(path));
    // An empty result, from a cycle or an unreadable or empty link, is reported as ELOOP.
    if (target.empty())
        return write_result::failed_with(path, ELOOP);
    // A file that exists keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        // Only the permission bits are kept.
        mode = st.st_mode & 07777;
    } else {
        // umask has no read-only form, so it is set and then restored.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    const std::string temp = write_temporary(target, bytes, mode, error);
    if (temp.empty())
        return write_result::failed_with(path, error);
    // rename replaces the target in one step, so readers see either the old content or the new;
    // the temporary is removed on failure.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return write_result::failed_with(path, error);
    }
    return {path, {}};
}

bool keep_file_aside(const std::wstring& path, std::wstring& aside)
{
    std::string bytes;
    if (path.empty() || !read_whole_file(path, bytes))
        return false;
    struct stat st;
    const mode_t mode = ::stat(to_native_path(path).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    // Copies to path.bad, then path.bad2 and so on up to path.bad999; O_EXCL keeps any existing
    // copy untouched, and the copy gets the original's permissions or 0600.
    for (int n = 1; n < 1000; ++n) {
        const std::wstring name = path + L".bad" + (n > 1 ? std::to_wstring(n) : std::wstring());
        const std::string native = to_native_path(name);
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        bool ok = write_all(fd, bytes);
        // Close is attempted even after a failed write.
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(native.c_str());
            return false;
        }
        aside = name;
        return true;
    }
    return false;
}

bool read_whole_file(const std::wstring& path, std::string& bytes, std::uint64_t max_size)
{
    std::ifstream in(to_native_path(path), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // A file larger than max_size, or one whose size cannot be read, is refused.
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

bool is_archive_text(const std::string& bytes)
{
    try {
        // The header is the first line; the rest need not be copied to look at it.
        std::istringstream in(bytes.substr(0, 256), std::ios::binary);
        // Construction alone reads and checks the header; any exception means the text is not an
        // archive.
        iarchive ar(in);
        return true;
    } catch (...) {
        return false;
    }
}

bool read_archive_text(const std::string& text, const std::function<void(iarchive&)>& body, bool* newer)
{
    // Cleared first, so a false result leaves newer true only for a class version too new.
    if (newer)
        *newer = false;
    try {
        std::istringstream in(text, std::ios::binary);
        iarchive ar(in);
        body(ar);
        return true;
    } catch (const newer_archive_error&) {
        if (newer)
            *newer = true;
        return false;
    } catch (...) {
        return false;
    }
}

write_result write_archive_file(const std::wstring& path, const std::function<void(oarchive&)>& body)
{
    std::string bytes;
    try {
        bytes = write_archive_text(body);
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported with the system text for ENOMEM.
        return write_result::failed_with(path, ENOMEM);
    } catch (const std::exception& e) {
        return write_result::failed(path, L"The file's content could not be made: " + from_utf8(e.what()));
    } catch (...) {
        return write_result::failed(path, L"The file's content could not be made.");
    }
    return write_file_atomically(path, bytes);
}

bool read_archive_file(const std::wstring& path, const std::function<void(iarchive&)>& body, bool* newer)
{
    if (newer)
        *newer = false;
    std::string bytes;
    // An unreadable file returns false and leaves newer false.
    if (!read_whole_file(path, bytes))
        return false;
    return read_archive_text(bytes, body, newer);
}

} // namespace tessaro
