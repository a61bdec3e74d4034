// The names of files this process created, until their directory is
// committed.  fdatasync puts a file's data and length on stable storage but
// not its entry in the directory: a power cut after the commit of a new file
// could still lose the file whole.  So the first commit of a file that
// create() made also commits (fsyncs) the directory it was made in, once.
//
// The handle that created a file is often closed before the first commit
// (dcreate writes the header and closes; dopen opens the file again), so a
// file is known by its path and its device and inode: a commit of any handle
// of that inode commits the directory, as long as the path still names it.
// A file no longer at its path (renamed, removed, its directory moved) is
// forgotten: its name is then the business of whoever moved it.
#ifndef TABDB_PLATFORM_NEWNAMES_H
#define TABDB_PLATFORM_NEWNAMES_H

namespace tabdb::plat {

// Remembers that descriptor fd holds the file just created at path.  0, or
// the errno of a failure; when the file cannot be remembered, its directory
// is committed at once instead.
int remember_new_name(int fd, const char *path);

// Whether fd holds a remembered file still at its path.
bool new_name_pending(int fd);

// Commits the directory of fd's remembered file and forgets the file: 0, or
// the errno of the failed open or fsync (the file stays remembered, so the
// next commit tries again).
int commit_new_name(int fd);

}  // namespace tabdb::plat

#endif
