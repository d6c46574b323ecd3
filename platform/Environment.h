#pragma once

#include <QProcessEnvironment>

// Variables the program sets for itself alone, and the environment of the programs it starts,
// which does not carry them.
namespace platform {

// Sets `name` to `value` for this process unless the environment already names it. Only before a
// second thread exists: the environment is not safe to change while another thread reads it.
void SetOwnVariable(const char* name, const char* value);

// The process's environment without the variables it set for itself.
QProcessEnvironment ChildEnvironment();

} // namespace platform
