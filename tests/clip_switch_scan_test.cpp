// The engine keeps the list of switched-on clips between blocks and reads the flags again
// only after a write was counted. Every way the flags change must show in the list.
#include "project_test_support.h"

#include "core/engine/track_process.h"
#include "core/model/pattern_imp.h"
#include "core/model/scene_imp.h"

#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace
{

class clip_switch_scan : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = std::make_unique<instance>(folder.path());
        app->imp->create_project();
        project = app->imp->project.get();
    }

    // The engine's list against the flags as they stand.
    static void expect_current(track_process& state, track_imp& t)
    {
        std::vector<int> expected;
        for (int i = 0; i < track_imp::clip_count; ++i)
            if (t.clip(i).switched_on)
                expected.push_back(i);
        int got[clip_player::clip_count];
        const int n = state.switched_on_clips(got);
        EXPECT_EQ(std::vector<int>(got, got + n), expected);
    }

    data_folder folder;
    std::unique_ptr<instance> app;
    project_imp* project = nullptr;
};

} // namespace

TEST_F(clip_switch_scan, the_list_follows_writes_swaps_state_recalls_and_resets)
{
    track_imp& t = project->track_at(0);
    track_process state(t);
    expect_current(state, t);
    expect_current(state, t); // twice unchanged: the kept list

    t.clip(3).switched_on = true;
    t.clip(127).switched_on = true;
    expect_current(state, t);
    t.clip(3).switched_on = false;
    t.clip(0).switched_on = true;
    expect_current(state, t);

    // A swap moves the flags with their clips.
    t.swap_clips(0, 50);
    expect_current(state, t);

    // A state recall writes the flags through the clips.
    scene_imp& s = t.scene(1);
    s.recall_tracks = s.recall_groove = false;
    project->defaults->recall_tracks = false;
    project->defaults->recall_clips = true;
    s.capture();
    t.clip(50).switched_on = false;
    t.clip(9).switched_on = true;
    expect_current(state, t);
    s.apply();
    expect_current(state, t);

    t.clip(127).reset();
    expect_current(state, t);

    // One clip copied onto another through the flag's own assignment.
    t.clip(60).switched_on = t.clip(50).switched_on;
    expect_current(state, t);

    // A clip outside any track counts nowhere and changes nothing here.
    pattern_imp loose(app.get(), nullptr);
    loose.switched_on = true;
    EXPECT_TRUE(loose.switched_on);
    expect_current(state, t);
}
