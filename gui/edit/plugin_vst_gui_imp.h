// The VST page's record: its lists and the handlers of its Presets tab.
#pragma once

#include <memory>
#include <string>

namespace tessaro
{

class dialog;
class flexbar;
class instance;
class plugin_imp;
class plugin_parameter_list;
class plugin_vst;
class plugin_vst_gui;
class tabs;
class view;
class widget;

class plugin_vst_gui_imp
{
  public:
    // The indices of the three tabs in pages, in the order Presets, Parameters, Outputs.
    static constexpr int presets_tab = 0;
    static constexpr int parameters_tab = 1;
    static constexpr int outputs_tab = 2;

    plugin_vst_gui_imp(plugin_vst_gui* owner, plugin_vst* plugin);
    ~plugin_vst_gui_imp();

    // What the slot reported since the last parameter change kind: GUI thread.
    void take_reports();
    void update_display();
    void show_parameter(int n);
    void select_tab(int n);
    int shown_tab() const;

    int program_count() const;
    widget* program_row(int n);
    void select_program(int n);
    void step_program(int d);

    void take_program(int n);
    void preset_menu(int n);
    void load_preset();
    void save_preset();
    void rename_preset();
    void import_bank();
    void export_bank();
    void save_all_programs();

    plugin_vst_gui* owner;
    plugin_vst* plugin;
    // The slot record of the hosted plug-in; when it is null, application() gives null and
    // take_program and save_all_programs do nothing.
    plugin_imp* slot;
    std::unique_ptr<plugin_parameter_list> lists;
    flexbar* head_bar = nullptr;
    tabs* pages = nullptr;
    view* program_list = nullptr;
    // Set to the file stem of the last bank imported, or exported when report_failed_save returns
    // true, and offered as the default folder name by save_all_programs.
    std::wstring bank_name;

  private:
    void build();
    flexbar* build_presets_tab();
    instance* application() const;
    dialog* main_dialog() const;
    // The settings folder that every preset and bank file dialog starts in, or empty without an
    // application or settings.
    std::wstring vst_folder() const;
    // Each of these helpers uses the application's main dialog when there is one and otherwise the
    // platform's own dialog.
    void message(const std::wstring& caption, const std::wstring& text) const;
    std::wstring ask_open(const std::wstring& title, const std::wstring& filter,
                          const std::wstring& extension) const;
    std::wstring ask_save(const std::wstring& title, const std::wstring& filter,
                          const std::wstring& extension, const std::wstring& name) const;
    std::wstring ask_text(const std::wstring& title, const std::wstring& text) const;
};

} // namespace tessaro
