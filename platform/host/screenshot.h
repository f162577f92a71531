#pragma once

#include <cstdint>
#include <string>

namespace psp {

// Writes 8-bit RGB rows as a PNG file. The picture goes to a temporary file
// in the same folder, every write and the close checked, and is then renamed
// into place: a failure leaves no file behind. With replace false an existing
// file is never replaced (EEXIST). Returns 0 or the errno of the failure.
int write_png(const std::string &path, const uint8_t *rgb, int width, int height, bool replace = true);

// Files written whole, as write_png does: to a new temporary file in the
// folder of the file they replace, renamed into place once complete.
//
// The file that a write to path replaces: a link counts as the file it names
// (written through; the link stays).
std::string write_target(const std::string &path);
// Creates a temporary file beside target, with the permissions of the file
// at target if there is one: its path in tmp, open for writing in fd.
// Returns 0 or the errno of the failure.
int create_beside(const std::string &target, std::string &tmp, int &fd);
// Renames tmp to target; with replace false never replacing a file
// (EEXIST). Returns 0 or the errno of the failure.
int put_in_place(const std::string &tmp, const std::string &target, bool replace);

// Removes the temporary file of a picture being written, if any; safe to
// call from any thread at any moment, as the process is ended at once.
void abandon_png();

// Saves an LCD image (480 x 272 RGB) in the current folder as title-N.png, in
// lower case, under the first N not yet taken, never overwriting a file.
// Returns the line that says where it went, or why it could not be saved.
std::string save_picture(const std::string &title, const uint8_t *rgb);

}  // namespace psp
