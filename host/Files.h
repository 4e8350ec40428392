// SPDX-License-Identifier: GPL-2.0-or-later
// Files and folders of the host system, named by UTF-8 paths on every
// platform. On Windows each path is widened to UTF-16 for the system's wide
// calls, so a file under a Japanese folder name opens; elsewhere the bytes go
// to the system as they are.
//
// Contract
// - OpenFile is fopen with a UTF-8 path; nullptr and errno set on failure.
// - OpenFileForReading opens for binary reads. The open itself does not
//   wait: a FIFO that no one writes to reads as an empty file instead of
//   holding the caller in the open until a writer comes.
// - OpenRegularFile opens for "rb" or "wb" (created when missing, emptied)
//   without waiting (a FIFO without a writer, a terminal without carrier
//   would hold a plain open for ever) and keeps the file only when it is a
//   regular one: nullptr otherwise.
// - ReadRegularFile reads at most `maxBytes` of a regular file into *text,
//   opening it without waiting as OpenRegularFile does; it tells a missing
//   file, anything but a regular file, and one that cannot be read apart.
// - RemoveFile deletes a file; true when it did.
// - MakeDirs makes `dir` and every missing folder above it (mkdir -p); true
//   when the folder exists afterwards.
// - ExecutableDir is the folder of the running program, without a trailing
//   separator; empty when the system does not say.
// - UserConfigDir is the user's folder for programs' settings:
//   $XDG_CONFIG_HOME (when absolute) or ~/.config on Linux, %APPDATA% on
//   Windows; empty when unknown.
// - UserCacheDir is the user's folder for data a program may rebuild:
//   $XDG_CACHE_HOME (when absolute) or ~/.cache ("./.cache" without a home)
//   on Linux, %LOCALAPPDATA% on Windows.
// - JoinPath puts `name` under `dir` with the platform's separator.
// - CanonicalPath resolves links and relative parts of an existing path;
//   a path that does not exist (yet) comes back as given.
// - PathSeparators are the characters that end a folder's name in a path.
#pragma once

#include <cstdio>
#include <string>

std::FILE* OpenFile(const std::string& path, const char* mode);
std::FILE* OpenFileForReading(const std::string& path);
std::FILE* OpenRegularFile(const std::string& path, const char* mode);
bool RemoveFile(const std::string& path);
enum class FileRead { Read, Missing, NotRegular, Unreadable };
FileRead ReadRegularFile(const std::string& path, size_t maxBytes, std::string* text);
bool MakeDirs(const std::string& dir);
std::string ExecutableDir();
std::string UserConfigDir();
std::string UserCacheDir();
std::string JoinPath(const std::string& dir, const std::string& name);
std::string CanonicalPath(const std::string& path);

#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif
