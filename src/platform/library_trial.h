// A library tried where a crash costs nothing. The system loader trusts what a library's dynamic
// table says (where its symbol, string and hash tables lie, its relocations, its constructors and
// destructors) and dies inside dlopen, dlsym or dlclose on a damaged one, or stops the process
// with its own assertion; no check of the file can foresee every such fault. So the library is
// first loaded, its entry points resolved and the library unloaded in a short-lived child: a
// fresh copy of this program, started on a marker that this file serves before main runs.
#pragma once
#include <initializer_list>
#include <string>

namespace platform {

struct LibraryTrial {
  enum class Verdict {
    Loads,            // loaded, resolved and unloaded, and the child ended well
    RefusedByLoader,  // dlopen failed cleanly; `reason` holds the loader's own message
    Unsafe,           // the child crashed, was stopped, or did not end in time; `reason` says how
  };
  Verdict verdict = Verdict::Unsafe;
  std::string reason;
};

// Tries the library at `nativePath` in a child process (stdin and stdout closed) with the flags
// the program loads plug-ins with, looks up each of `entries` (one that is missing is no fault),
// unloads it and ends the child as the program ends; a child still running after `timeoutMs`
// is killed. Safe to call while the program runs threads: the child is a new process image, not
// a fork.
LibraryTrial TryLibrary(const std::string& nativePath, std::initializer_list<const char*> entries,
                        int timeoutMs);

}  // namespace platform
