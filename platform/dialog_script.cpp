/*
 * Keeps one process-wide script state: begin resets and activates it, add_answer queues answers in
 * order, and ask records each question and takes the front answer; end drops answers and records
 * and deactivates.
 */
#include "platform/dialog_script.h"

#include <deque>

namespace tessaro
{

namespace
{

struct script_state {
    bool active = false;
    std::deque<dialog_answer> answers;
    std::vector<dialog_record> records;
};

script_state& state()
{
    static script_state the_state;
    return the_state;
}

} // namespace

void dialog_script::begin()
{
    state() = script_state();
    state().active = true;
}

void dialog_script::end()
{
    state() = script_state();
}

bool dialog_script::active()
{
    return state().active;
}

void dialog_script::add_answer(int choice, const std::wstring& text)
{
    state().answers.push_back({choice, text});
}

const std::vector<dialog_record>& dialog_script::records()
{
    return state().records;
}

bool dialog_script::ask(dialog_record record, dialog_answer& answer)
{
    // The record is kept even when no answer is left, so records lists every question asked.
    state().records.push_back(std::move(record));
    if (state().answers.empty())
        return false;
    answer = state().answers.front();
    state().answers.pop_front();
    return true;
}

} // namespace tessaro
