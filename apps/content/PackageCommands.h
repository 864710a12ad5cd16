// The content tool's "package" command: an update package from two application folders, with
// an optional detached signature and an entry in the devserver's releases file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// package OLD NEW OUT.zip [--sign KEY.pem] [--releases FILE --channel C]: OLD and NEW are
// application folders made by "app"; OUT.zip holds exactly the files of NEW's packaged
// archive that are new or differ from OLD's, plus NEW's version file under its data-folder
// name. --sign writes OUT.zip.sig (the raw Ed25519 signature of OUT.zip by KEY.pem's private
// key); without it a stale OUT.zip.sig is removed. --releases records the package as channel
// C's way from OLD's version to NEW's, whose version becomes current unless a newer one is.
// Returns 0 done, 1 failed, 2 usage error.
int RunPackageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
