#pragma once
// The program's one pair of archive classes. They write and read Boost text
// archives of library version 3: the header "22 serialization::archive 3",
// collections without an item version, wide strings as UTF-16 code units,
// and every count and length read from a file checked against what is left
// of it, so that a hostile file cannot make a load allocate without bound.
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include "platform/utf.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaro
{

// Thrown for malformed or hostile archive input; loads catch it with everything else.
class archive_error : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Thrown when a class record carries a version above the one this program writes: the file comes
// from a newer version of the program, and reading it would drop what that version added.
class newer_archive_error : public archive_error
{
  public:
    using archive_error::archive_error;
};

class oarchive : public boost::archive::text_oarchive_impl<oarchive>
{
  public:
    // Writes the header at once.
    explicit oarchive(std::ostream& os);
    ~oarchive() override = default;

  protected:
    friend class boost::archive::detail::interface_oarchive<oarchive>;
    friend class boost::archive::basic_text_oarchive<oarchive>;
    friend class boost::archive::save_access;

    using boost::archive::text_oarchive_impl<oarchive>::save;
    // Library version 3 archives carry no item version after a collection count.
    void save(const boost::serialization::item_version_type&) {}
    void save(const std::wstring& text);
};

class iarchive : public boost::archive::text_iarchive_impl<iarchive>
{
  public:
    // Reads and checks the header; throws archive_error when it is not ours.
    explicit iarchive(std::istream& is);
    ~iarchive() override = default;

    // Bytes left between the read position and the end of the input.
    std::uint64_t remaining();
    // Throws unless n items of at least bytes_each bytes can still follow.
    void check_count(std::uint64_t n, std::uint64_t bytes_each = 1);

    // Binary blocks are base64 text: their decoded size must fit in what is left.
    void load_binary(void* address, std::size_t count);

  protected:
    friend class boost::archive::detail::interface_iarchive<iarchive>;
    friend class boost::archive::basic_text_iarchive<iarchive>;
    friend class boost::archive::load_access;

    // Every object of a class that has a record in the archive notes the version this program
    // writes for it: that record is the next one read, and a newer version is refused there, before
    // the class's body is read, whether the class is the file's own or nested in it.
    template <class T> void load_override(T& t)
    {
        if constexpr (boost::serialization::implementation_level<T>::value >=
                      boost::serialization::object_class_info)
            written_version_ = boost::serialization::version<T>::value;
        text_iarchive_impl<iarchive>::load_override(t);
    }

    using boost::archive::text_iarchive_impl<iarchive>::load;
    void load(std::wstring& text);
    void load(std::string& text);
    void load(boost::serialization::collection_size_type& count);
    void load(boost::archive::version_type& version);

  private:
    static constexpr unsigned unknown_version = ~0u;
    std::uint64_t end_ = 0;
    unsigned written_version_ = unknown_version;
};

// How a save ended: the file it was to write and, when the file was not written, the system's
// reason ("Not a directory", "No space left on device"). It tests true when the file was written.
struct write_result {
    std::wstring path;
    std::wstring reason;

    bool written() const { return reason.empty(); }
    explicit operator bool() const { return written(); }
    static write_result failed(const std::wstring& path, const std::wstring& reason);
    // The system's text for an error number.
    static write_result failed_with(const std::wstring& path, int error_number);
};

// Writes an archive through a temporary file in the target's folder and renames it over the target
// only when everything was written; a failure leaves the target as it was.
write_result write_archive_file(const std::wstring& path, const std::function<void(oarchive&)>& body);
// Reads an archive; false on any failure (missing file, bad header, malformed body). newer, when
// given, tells whether the archive was refused as written by a newer version of the program.
bool read_archive_file(const std::wstring& path, const std::function<void(iarchive&)>& body,
                       bool* newer = nullptr);

// True when the bytes begin with the header of an archive the program can read.
bool is_archive_text(const std::string& bytes);

// In-memory forms, for copies of objects and for tests. The write throws on failure.
std::string write_archive_text(const std::function<void(oarchive&)>& body);
bool read_archive_text(const std::string& text, const std::function<void(iarchive&)>& body,
                       bool* newer = nullptr);

// How a read into a live object ended.
enum class archive_replace { read, restored, lost };

// Reads bytes into a live object. Should the read fail part way, the object is read back from a
// copy taken before, so that it stays whole; lost when neither read is whole.
template <class T> archive_replace replace_from_archive(T& target, const std::string& bytes)
{
    std::string before;
    try {
        before = write_archive_text([&](oarchive& ar) { ar << target; });
    } catch (...) {
        before.clear();
    }
    if (read_archive_text(bytes, [&](iarchive& ar) { ar >> target; }))
        return archive_replace::read;
    if (!before.empty() && read_archive_text(before, [&](iarchive& ar) { ar >> target; }))
        return archive_replace::restored;
    return archive_replace::lost;
}

// The same for an object that keeps the path of its file: it takes path when read, keeps its own
// when read back, and is left without one when lost, so that no save overwrites a file with it.
template <class T>
archive_replace replace_from_archive(T& target, const std::string& bytes, std::wstring& target_path,
                                     const std::wstring& path)
{
    const std::wstring kept = target_path;
    const archive_replace result = replace_from_archive(target, bytes);
    if (result == archive_replace::read)
        target_path = path;
    else if (result == archive_replace::restored)
        target_path = kept;
    else
        target_path.clear();
    return result;
}

// Replaces path with bytes through a temporary file and a rename; a failure leaves it as it was.
write_result write_file_atomically(const std::wstring& path, const std::string& bytes);
// Copies a file that must not be written over to a new file beside it, named after it with
// ".bad" (".bad2", ".bad3" and so on when that exists); aside gets the name. False when the
// file cannot be read or the copy cannot be written.
bool keep_file_aside(const std::wstring& path, std::wstring& aside);
// Reads a whole file; false when it cannot be read or is larger than max_size.
bool read_whole_file(const std::wstring& path, std::string& bytes, std::uint64_t max_size = 1ull << 30);

} // namespace tessaro

// Declares a persisted class: its version, and no object tracking, so that no
// object ids ever appear in a file.
#define TESSARO_ARCHIVE_CLASS(T, VERSION)                                                                    \
    BOOST_CLASS_VERSION(T, VERSION)                                                                          \
    BOOST_CLASS_TRACKING(T, boost::serialization::track_never)
