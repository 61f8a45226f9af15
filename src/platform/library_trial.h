// A library tried where a crash costs nothing. The system loader trusts what a library's dynamic
// table says (where its symbol, string and hash tables lie, its relocations, its constructors and
// destructors) and dies inside dlopen, dlsym or dlclose on a damaged one, or stops the process
// with its own assertion; no check of the file can foresee every such fault, and some (a
// relocation table the loader passes over) show only when the library's code runs. So the
// library is first loaded with every symbol bound, its entry points resolved, its code exercised
// as the program will use it, and the library unloaded, in a short-lived child: a fresh copy of
// this program, started on a marker that this file serves before main runs. That child is a
// warden that runs none of the library's code: the library is tried in a process of its own
// below it, and the warden, their subreaper, ends everything that process started when the
// trial ends, also helpers that left its process group or session, and also when the program
// ends without ending the trial (killed): the warden then takes the trial's scratch folder
// away, and a scratch folder left all the same is removed by the next trial of a later start.
// What can still outlive a trial: what a trial started after the warden itself was killed.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>

namespace platform {

struct LibraryTrial {
  enum class Verdict {
    Loads,            // loaded, resolved and unloaded, and the child ended well
    RefusedByLoader,  // dlopen failed cleanly; `reason` holds the loader's own message
    Unsafe,           // the child crashed, was stopped, did not end in time, or the program is
                      // ending; `reason` says how
  };
  Verdict verdict = Verdict::Unsafe;
  std::string reason;
  // What the exercise remarked of a library that loads (empty when nothing).
  std::string note;
};

// Runs in the trial child on the loaded library: calls its code as the program will, with
// `scratchFolder` (native, ending in '/', empty at the start) for whatever the library would
// write, and the caller's `argument`. Returns a remark for the log, empty when there is none; a
// crash refuses the library.
using LibraryExercise = std::string (*)(void* handle, const std::string& scratchFolder,
                                        const std::string& argument);

// Makes `exercise` the one a trial child runs. The child serves its trial from a constructor of
// priority 200, so a program registers its exercise from a constructor of a lower priority.
void RegisterLibraryExercise(LibraryExercise exercise);

// Tries the library at `nativePath` in a child process (stdin and stdout closed) with the flags
// the program loads plug-ins with, looks up each of `entries` (one that is missing is no fault),
// runs the registered exercise with `exercise` as its argument when one is given, unloads it and
// ends the child as the program ends; a child still running after `timeoutMs`, or when the
// program is asked to end (platform/exit_signal.h), is ended at once and the library refused.
// With `fd` (open on the file at `nativePath`) the child loads what that descriptor holds, not
// what the path names by then; a refusal the loader words with the child's name for it names
// `nativePath`.
// Safe to call while the program runs threads: the child is a new process image, not a fork.
LibraryTrial TryLibrary(const std::string& nativePath, std::initializer_list<const char*> entries,
                        int timeoutMs, int fd = -1,
                        const std::optional<std::string>& exercise = std::nullopt);

}  // namespace platform
