#include "platform/dialogs.h"

#include "platform/dialog_script.h"
#include "platform/globals.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/utf.h"
#include "platform/window_imp.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace tessaro
{

namespace
{

const char* const box_kinds[] = {"message", "error", "yes_no", "yes_no_cancel"};

// The answer a box gives when nobody can be asked.
int default_box_answer(message_box_kind kind)
{
    switch (kind) {
    case box_yes_no:
        return 0;
    case box_yes_no_cancel:
        return 2;
    default:
        return 1;
    }
}

// When zenity cannot be started, that is said on stderr once and every dialog counts as cancelled.
bool zenity_missing_reported = false;

// The mapped window of that process among the window's children, or their children (a window
// manager's frames); 0 for none.
Window mapped_window_of(x11_display& x, Window parent, unsigned long pid, int depth)
{
    Display* d = x.display();
    Window root_return = 0, parent_return = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool ours = XGetWindowProperty(d, children[i], x.atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL,
                                             &type, &format, &items, &after, &data) == Success &&
                          data && format == 32 && items == 1 &&
                          *reinterpret_cast<const unsigned long*>(data) == pid;
        if (data)
            XFree(data);
        XWindowAttributes a{};
        if (ours && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
        else if (!ours && depth > 0)
            found = mapped_window_of(x, children[i], pid, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Ends a dialog program and collects it before returning, so that nothing of ours is left to wait
// for it: a host may unload the plug-in library as soon as its close returns. Asked to end, it
// gets a short while to do so, then it is killed.
void end_dialog_program(pid_t pid)
{
    constexpr int grace_ms = 200;
    kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) {
        // A process descriptor becomes readable when the program ends (Linux 5.3 and later).
        const int handle = int(syscall(SYS_pidfd_open, pid, 0));
        if (handle >= 0) {
            pollfd end{handle, POLLIN, 0};
            while (poll(&end, 1, grace_ms) < 0 && errno == EINTR) {
            }
            close(handle);
        }
        ended = waitpid(pid, &status, WNOHANG);
    }
    if (ended != 0)
        return;
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A dialog program's window, modal over our windows while the program runs (a client of no window
// of ours, so that its entry among the modal ones is its own): once it maps, it holds the program's
// input, which brings it up again (x11_display::raise_modal). Over a window in another program's
// frame it belongs to the frame (the window manager keeps it above the frame that waits for it;
// zenity's file chooser ignores --attach) and stands centred over the window.
struct dialog_placer : x11_client {
    unsigned long pid = 0;
    Window over = 0;
    bool found = false;

    dialog_placer(unsigned long program, Window owner) : pid(program), over(owner) {}
    void handle_event(XEvent&) override {}

    void check(x11_display& x)
    {
        if (found)
            return;
        const Window dialog = mapped_window_of(x, x.root(), pid, 1);
        if (!dialog)
            return;
        found = true;
        x.set_modal_window(this, dialog, over);
        if (!over)
            return;
        Display* d = x.display();
        XWindowAttributes a{};
        XGetWindowAttributes(d, dialog, &a);
        const point at = x.centred_over(over, size(a.width, a.height), dialog);
        XSetTransientForHint(d, dialog, x.top_level_of(over));
        XMoveWindow(d, dialog, at.x, at.y);
        XFlush(d);
    }
};

// Runs zenity with the arguments and collects its standard output; keeps the program's windows
// painted and ticking meanwhile. Returns false when it was cancelled or could not run. A dialog
// with an owner window belongs to the top-level window that holds it, so that the window manager
// keeps it above a host's frame that waits for it. In a host's frame every dialog stands over the
// editor. A wait called off (the editor closed) ends the dialog as cancelled.
bool run_zenity(std::vector<std::string> arguments, std::string& output, uintptr_t owner_window = 0)
{
    x11_display* x = x11_display::get();
    if (!x) {
        std::fprintf(stderr, "tessaro: no display for a dialog; it counts as cancelled\n");
        return false;
    }
    if (owner_window)
        arguments.push_back("--attach=" + std::to_string(x->top_level_of(Window(owner_window))));
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("zenity"));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment = dialog_environment(environment, dark_gtk_theme());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        if (!zenity_missing_reported) {
            zenity_missing_reported = true;
            std::fprintf(stderr, "tessaro: zenity could not be started (%s); dialogs count as cancelled\n",
                         std::strerror(spawned));
        }
        return false;
    }
    fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);

    // Windows stay painted but take no input while the dialog runs.
    dialog_placer placer(static_cast<unsigned long>(pid), Window(window_imp::dialog_owner(owner_window)));
    x->push_modal(&placer);
    char buffer[4096];
    const bool waited = x->wait_until(
        [&] {
            placer.check(*x);
            for (;;) {
                const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
                if (n > 0)
                    output.append(buffer, std::size_t(n));
                else if (n == 0)
                    return true;
                else if (errno != EINTR)
                    return errno != EAGAIN && errno != EWOULDBLOCK;
            }
        },
        pipe_fds[0]);
    x->pop_modal(&placer);
    close(pipe_fds[0]);
    int status = 0;
    if (!waited) {
        // The window it stood over has gone, with a host's call that must not wait long.
        end_dialog_program(pid);
        return false;
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string strip_line_end(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string folder_argument(const std::wstring& folder, const std::wstring& file_name)
{
    std::string result = to_native_path(folder);
    if (!result.empty() && result.back() != '/')
        result += '/';
    return result + to_native_path(file_name);
}

} // namespace

namespace
{

// Records the box or writes its text when it cannot be shown; true when it was dealt with so.
bool box_not_shown(const std::wstring& caption, const std::wstring& text, message_box_kind kind, int& result)
{
    result = default_box_answer(kind);
    if (dialog_script::active()) {
        dialog_answer answer;
        if (kind == box_yes_no || kind == box_yes_no_cancel) {
            if (dialog_script::ask({box_kinds[kind], caption, text, {}}, answer))
                result = answer.choice;
        } else {
            dialog_script::ask({box_kinds[kind], caption, text, {}}, answer);
        }
        return true;
    }
    if (!x11_display::get()) {
        std::fprintf(stderr, "%s: %s\n", to_utf8(caption).c_str(), to_utf8(text).c_str());
        return true;
    }
    return false;
}

} // namespace

int show_message_box(uintptr_t owner_window, const std::wstring& caption, const std::wstring& text,
                     message_box_kind kind)
{
    // Over a window in another program's frame a box that asks nothing is left open, kept by that
    // window: the other program's thread, which runs ours, goes on at once.
    if (kind == box_information || kind == box_error)
        if (window_imp* owner = window_imp::with_handle(owner_window); owner && owner->embedded()) {
            owner->keep_box(open_message_box(owner_window, caption, text, kind));
            return default_box_answer(kind);
        }
    int result = 0;
    if (box_not_shown(caption, text, kind, result))
        return result;
    message_box box(caption, text, kind);
    return box.run(owner_window);
}

std::unique_ptr<message_box> open_message_box(uintptr_t owner_window, const std::wstring& caption,
                                              const std::wstring& text, message_box_kind kind)
{
    int result = 0;
    if (box_not_shown(caption, text, kind, result))
        return nullptr;
    auto box = std::make_unique<message_box>(caption, text, kind);
    if (!box->open(owner_window))
        return nullptr;
    return box;
}

std::vector<std::string> file_dialog_arguments(bool save, const std::wstring& folder,
                                               const std::wstring& title, const std::wstring& filter,
                                               const std::wstring& file_name)
{
    std::vector<std::string> args{"--file-selection", "--title=" + to_utf8(title)};
    if (save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (!folder.empty() || !file_name.empty())
        args.push_back("--filename=" + folder_argument(folder, file_name));
    // Pairs of name and patterns; the filter may be as long as its entries make it.
    const std::vector<std::wstring> parts = split_text(filter, L"|");
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const auto& pattern : split_text(parts[i + 1], L";")) {
            if (pattern.empty())
                continue;
            if (!patterns.empty())
                patterns += ' ';
            patterns += to_utf8(pattern);
        }
        if (!patterns.empty())
            args.push_back("--file-filter=" + to_utf8(parts[i]) + " | " + patterns);
    }
    return args;
}

std::wstring ask_open_file_dialog(const std::wstring& folder, const std::wstring& title,
                                  const std::wstring& filter, const std::wstring& /*extension*/)
{
    if (dialog_script::active()) {
        dialog_answer answer;
        if (dialog_script::ask({"open_file", title, filter, {}}, answer) && answer.choice == 1)
            return answer.text;
        return std::wstring();
    }
    std::string output;
    if (!run_zenity(file_dialog_arguments(false, folder, title, filter, std::wstring()), output))
        return std::wstring();
    return from_native_path(strip_line_end(output));
}

std::wstring ask_save_file_dialog(const std::wstring& folder, const std::wstring& title,
                                  const std::wstring& filter, const std::wstring& extension,
                                  const std::wstring& file_name)
{
    std::wstring chosen;
    if (dialog_script::active()) {
        dialog_answer answer;
        if (dialog_script::ask({"save_file", title, filter, {}}, answer) && answer.choice == 1)
            chosen = answer.text;
    } else {
        std::string output;
        if (run_zenity(file_dialog_arguments(true, folder, title, filter, file_name), output))
            chosen = from_native_path(strip_line_end(output));
    }
    if (chosen.empty())
        return chosen;
    std::wstring ext = extension;
    if (!ext.empty() && ext.front() == L'.')
        ext.erase(0, 1);
    if (!ext.empty() && std::filesystem::path(to_native_path(chosen)).extension().empty())
        chosen += L"." + ext;
    return chosen;
}

bool ask_folder_dialog(uintptr_t owner_window, const std::wstring& start, const std::wstring& text,
                       std::wstring& path)
{
    if (dialog_script::active()) {
        dialog_answer answer;
        if (dialog_script::ask({"folder", folder_dialog_title, text, {start}}, answer) &&
            answer.choice == 1 && !answer.text.empty()) {
            path = answer.text;
            return true;
        }
        return false;
    }
    const std::string title = "--title=" + to_utf8(folder_dialog_title);
    std::string output;
    // The folder chooser shows no text of its own: what the folder is for is said first, in a
    // box that may still cancel.
    if (!text.empty() && !run_zenity({"--question", title, "--text=" + to_utf8(text), "--no-markup",
                                      "--icon-name=dialog-warning", "--ok-label=OK", "--cancel-label=Cancel"},
                                     output, owner_window))
        return false;
    std::vector<std::string> args{"--file-selection", "--directory", title};
    if (!start.empty())
        args.push_back("--filename=" + folder_argument(start, std::wstring()));
    output.clear();
    if (!run_zenity(args, output))
        return false;
    const std::string chosen = strip_line_end(output);
    if (chosen.empty())
        return false;
    path = from_native_path(chosen);
    return true;
}

std::wstring ask_text_dialog(uintptr_t owner_window, const std::wstring& title, const std::wstring& text,
                             int dialog)
{
    static const std::wstring cancelled = L"IDCANCEL";
    std::wstring result = cancelled;
    if (dialog_script::active()) {
        dialog_answer answer;
        if (dialog_script::ask({"text", title, text, {}}, answer) && answer.choice == 1)
            result = answer.text;
        set_cursor_shape(0);
        return result;
    }
    std::string output;
    if (dialog == 2) {
        // The several-line editor reads its text from a file of our own.
        char name[] = "/tmp/tessaro-text-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            const std::string utf8 = to_utf8(text);
            const bool written = write(fd, utf8.data(), utf8.size()) == ssize_t(utf8.size());
            close(fd);
            if (written && run_zenity({"--text-info", "--editable", "--title=" + to_utf8(title),
                                       std::string("--filename=") + name},
                                      output, owner_window))
                result = from_utf8(output);
            unlink(name);
        }
    } else if (run_zenity({"--entry", "--title=" + to_utf8(title), "--text=" + to_utf8(title),
                           "--entry-text=" + to_utf8(text)},
                          output, owner_window)) {
        result = from_utf8(strip_line_end(output));
    }
    set_cursor_shape(0);
    return result;
}

std::string dark_gtk_theme()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> theme_folders;
    const char* home = std::getenv("HOME");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home)
        theme_folders.emplace_back(fs::path(data_home) / "themes");
    else if (home && *home)
        theme_folders.emplace_back(fs::path(home) / ".local/share/themes");
    if (home && *home)
        theme_folders.emplace_back(fs::path(home) / ".themes");
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        if (end > at)
            theme_folders.emplace_back(fs::path(dirs.substr(at, end - at)) / "themes");
        at = end + 1;
    }
    std::error_code error;
    for (const fs::path& folder : theme_folders)
        if (fs::is_directory(folder / "Adwaita-dark" / "gtk-3.0", error))
            return "Adwaita-dark";
    // GTK 3 carries Adwaita and its dark variant inside its library.
    for (const char* library :
         {"/usr/lib/x86_64-linux-gnu/libgtk-3.so.0", "/usr/lib/aarch64-linux-gnu/libgtk-3.so.0",
          "/usr/lib64/libgtk-3.so.0", "/usr/lib/libgtk-3.so.0"})
        if (fs::exists(library, error))
            return "Adwaita:dark";
    return std::string();
}

std::vector<std::string> dialog_environment(const std::vector<std::string>& environment,
                                            const std::string& dark_theme)
{
    std::vector<std::string> result = environment;
    if (dark_theme.empty())
        return result;
    for (const std::string& e : environment)
        if (e.rfind("GTK_THEME=", 0) == 0)
            return result; // the user's own choice stays
    result.push_back("GTK_THEME=" + dark_theme);
    return result;
}

} // namespace tessaro
