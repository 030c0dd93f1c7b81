// The file written in place of another, the same on every system: it is made
// under a name of its own in the other's folder, and takes the other's name
// only once it is whole (platform.h says what the calls promise). One is
// pending at a time; its name is kept in a fixed buffer, which the handler
// of an interruption (a signal, Ctrl-C) removes.
//
// replacement.cpp keeps the pending file and implements platform.h's
// commit_over(), commit_unless_there() and discard_replacement(); each
// system's platform file gives the calls declared last here, and creates the
// file by create_beside() and removes it on an interruption by
// remove_pending().
#pragma once

#include <cstddef>

#include "io/platform.h"

namespace replacement {

// Creates the file to write in place of name, in name's folder, by
// create_unique(), and makes it the pending replacement; gives
// platform::no_file when the folder part is too long or the create fails.
platform::Handle create_beside(const char* name);

// Whether file is the pending replacement. Cannot fail.
bool is_pending(platform::Handle file);

// Closes and removes the pending replacement, if there is one, by calls that
// are safe where a signal interrupts the program. Cannot fail.
void remove_pending();

// What each system gives.

// The pending replacement's name, in full, and the longest folder part that
// leaves room in it for a name of the file's own.
extern char pending_name[];
extern const std::size_t longest_folder;

// Whether c ends the folder part of a name. Cannot fail.
bool separates_folder(char c);
// Completes name, whose first folder_size bytes are its folder part, with a
// name no file has, and creates that file; gives platform::no_file when the
// folder takes no new file.
platform::Handle create_unique(char* name, std::size_t folder_size);
// Removes name, leaving the reason of an earlier failure as it was. Cannot
// fail.
void remove_file(const char* name);
// Puts from in place of to, or only where to is not there; give false when
// they cannot.
bool rename_over(const char* from, const char* to);
bool rename_unless_there(const char* from, const char* to);
// Holds off interruptions while the pending replacement changes, and while it
// is committed once closed, until release(), where the system can. Cannot
// fail.
void hold(bool committing);
void release();

} // namespace replacement
