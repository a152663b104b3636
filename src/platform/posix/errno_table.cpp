// errno to DOS error codes. EIO is not here: the host reports it as a critical error.
#include "platform/posix/errno_table.h"

#include <cerrno>

#include "platform/dos.h"

namespace tarnbek {

namespace {

// Translates an errno into a pair of DOS codes by searching a constant table from the top; the
// first matching row wins. The two codes differ only where the second tells more than
// accessDenied: a busy file, a lock, or no space or quota left. The ENOENT and ENOTDIR that
// lookupPath tells apart stay apart here, as 02h and 03h.
struct Row {
  int error;
  DosCodes codes;
};

// Rows may share a value, as some errno names do on some systems; in a switch, equal case labels
// would not compile.
constexpr Row kTable[] = {
    {ENOENT, {doscode::fileNotFound, doscode::fileNotFound}},
    {ENOTDIR, {doscode::pathNotFound, doscode::pathNotFound}},
    {ELOOP, {doscode::pathNotFound, doscode::pathNotFound}},
    {EACCES, {doscode::accessDenied, doscode::accessDenied}},
    {EPERM, {doscode::accessDenied, doscode::accessDenied}},
    {EISDIR, {doscode::accessDenied, doscode::accessDenied}},
    {EROFS, {doscode::accessDenied, doscode::accessDenied}},
    {ENXIO, {doscode::accessDenied, doscode::accessDenied}},    // a socket, or a device with no driver
    {ENODEV, {doscode::accessDenied, doscode::accessDenied}},
    {EOPNOTSUPP, {doscode::accessDenied, doscode::accessDenied}},
    {ETXTBSY, {doscode::accessDenied, doscode::sharingViolation}},
    {EBUSY, {doscode::accessDenied, doscode::sharingViolation}},
    {EWOULDBLOCK, {doscode::accessDenied, doscode::lockViolation}},  // a mandatory lock
    {ENOSPC, {doscode::accessDenied, doscode::cannotMake}},
    {EDQUOT, {doscode::accessDenied, doscode::cannotMake}},
    {EMFILE, {doscode::tooManyOpenFiles, doscode::tooManyOpenFiles}},
    {ENFILE, {doscode::tooManyOpenFiles, doscode::tooManyOpenFiles}},
    {ENAMETOOLONG, {doscode::invalidName, doscode::invalidName}},
    {EBADF, {doscode::invalidHandle, doscode::invalidHandle}},
    {ESPIPE, {doscode::seekError, doscode::seekError}},
    {EINVAL, {doscode::invalidFunction, doscode::invalidFunction}},
};

}  // namespace

DosCodes dosCodesForErrno(int error) {
  for (const Row& row : kTable)
    if (row.error == error) return row.codes;
  // Zero has no row either and would come out as 1Fh, so success must be ruled out before the
  // call.
  return {doscode::generalFailure, doscode::generalFailure};
}

}  // namespace tarnbek
