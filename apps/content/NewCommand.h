// The content tool's "new" command: a starter project that builds and boots as it is.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// new DIR: writes the starter project into DIR (which must not exist or be empty): the
// content source, the app template with settings of its own (a fresh API code, file-name key
// and byte-transform value, and the public half of a fresh Ed25519 package key, whose private
// half goes to DIR/keys/, outside content and app), a README and gameshell-project.json.
// Returns 0 done, 1 failed, 2 usage error.
int RunNewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
