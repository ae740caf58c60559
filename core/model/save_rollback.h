#pragma once
// What writing an object's body changes on the objects it holds (their file paths are emptied, and
// the clips drop their undo history and path), held back during a file save so that a save that
// fails leaves every object as it was; a copy that is no save (the host's session) finishes as not
// written, and so changes nothing.
#include "core/model/pattern_imp.h"

#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class save_rollback
{
  public:
    save_rollback() = default;
    save_rollback(const save_rollback&) = delete;
    save_rollback& operator=(const save_rollback&) = delete;
    ~save_rollback() { finish(false); }

    void keep_path(std::wstring& path) { paths_.emplace_back(&path, path); }
    void defer(pattern_imp& clip)
    {
        clip.defer_forgetting();
        clips_.push_back(&clip);
    }
    // Once the file was written the clips forget as a save does; a failed write gives every path
    // back and every clip keeps its history.
    void finish(bool written)
    {
        if (!written)
            for (const auto& [where, value] : paths_)
                *where = value;
        for (pattern_imp* clip : clips_)
            clip->end_deferred_forgetting(written);
        paths_.clear();
        clips_.clear();
    }

  private:
    std::vector<std::pair<std::wstring*, std::wstring>> paths_;
    std::vector<pattern_imp*> clips_;
};

} // namespace tessaro
