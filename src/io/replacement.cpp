#include "io/replacement.h"

#include <csignal>

namespace replacement {

namespace {

// The pending replacement's handle. `pending` is set only once the name is
// whole and the file exists, and cleared before the name changes, so that
// an interruption can read them at any moment. Zeroed storage.
struct Pending {
    platform::Handle file;
    volatile std::sig_atomic_t pending;
};
Pending record;

// Holds interruptions off for as long as it lives. Cannot fail.
class Held {
public:
    explicit Held(bool committing) { hold(committing); }
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Ends the pending replacement, its file closed and put in place or removed.
// Cannot fail.
void forget()
{
    record.pending = 0;
    record.file = platform::no_file;
}

// Closes the pending replacement file and puts it at name by put_in_place;
// false when either fails, the file then removed.
bool commit_by(platform::Handle file, const char* name, bool (*put_in_place)(const char*, const char*))
{
    if (!is_pending(file))
        return platform::close(file);
    const bool closed = platform::close(file);
    const Held held(true);
    const bool done = closed && put_in_place(pending_name, name);
    if (!done)
        remove_file(pending_name);
    forget();
    return done;
}

} // namespace

platform::Handle create_beside(const char* name)
{
    std::size_t folder_size = 0;
    for (std::size_t i = 0; name[i] != '\0'; ++i)
        if (separates_folder(name[i]))
            folder_size = i + 1;
    if (folder_size > longest_folder)
        return platform::no_file;
    const Held held(false);
    for (std::size_t i = 0; i < folder_size; ++i)
        pending_name[i] = name[i];
    const platform::Handle file = create_unique(pending_name, folder_size);
    if (file != platform::no_file) {
        record.file = file;
        record.pending = 1;
    }
    return file;
}

bool is_pending(platform::Handle file) { return record.pending != 0 && record.file == file; }

void remove_pending()
{
    if (record.pending == 0)
        return;
    (void)platform::close(record.file);
    remove_file(pending_name);
}

} // namespace replacement

namespace platform {

bool commit_over(Handle file, const char* name) { return replacement::commit_by(file, name, replacement::rename_over); }

bool commit_unless_there(Handle file, const char* name)
{
    return replacement::commit_by(file, name, replacement::rename_unless_there);
}

void discard_replacement(Handle file)
{
    if (file == no_file)
        return;
    const bool pending = replacement::is_pending(file);
    (void)close(file);
    if (!pending)
        return;
    const replacement::Held held(false);
    replacement::remove_file(replacement::pending_name);
    replacement::forget();
}

} // namespace platform
