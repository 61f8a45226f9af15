// What a plug-in's trial runs of it (platform/library_trial.h): its descriptor, its init, the
// calls the program makes of its kind with the kind of data the program gives (receiver
// sentences for a PROTOCOL plug-in, fixes for a TRACKER or INFO one), and its deinit. The host
// it is given is the trial's own: its program folder names the trial's scratch folder (in as
// many characters as the program's folder has), its parameters are the defaults, and nothing
// it calls reaches the program's files.
#pragma once

#include <string>

namespace nivalo {

// The exercise the plug-in manager asks its trials for, `programFolder` (UTF-8, device form)
// the folder it loads the plug-ins for; registered in every process that links it, before a
// trial child serves its trial. For a TRACKER whose recording in the scratch folder is no track
// of the fixes it was given (no file, a file of no name, NUL bytes, not their positions),
// returns the remark that says so; else empty.
std::string ExercisePluginOnTrial(void* handle, const std::string& scratchFolder,
                                  const std::string& programFolder);

}  // namespace nivalo
