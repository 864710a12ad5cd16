/*
 * Runs ZipUtility end to end against real folders, in both directions, and checks what it leaves
 * on disk, which log lines it writes and what its callbacks hear. Extraction is fed from tool-made
 * fixtures, from archives built and patched in memory, and from archives ZipUtility itself has
 * just written; two tests at the end cover its bzip2 pair, Compress and DeCompress. Most tests
 * share one shape: a fresh temporary folder, a LogCapture opened before the call so that it sees
 * the call's lines, a recording callback, then FilesUnder compared with the expected tree. A
 * `finished` list compared whole shows that the end was reported exactly once.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/runtime/Log.h"
#include "shell/zip/Stream.h"
#include "shell/zip/ZipTestSupport.h"
#include "shell/zip/ZipUtility.h"

using LuaFramework::FileStream;
using LuaFramework::MemoryStream;
using LuaFramework::Stream;
using LuaFramework::ZipUtility;
using namespace ziptest;

namespace {

// Joins the captured warnings and errors, one per line, for use as an assertion's failure text.
// Info lines are left out, so the text can be empty although something was logged.
std::string ErrorLines(const engine::LogCapture& cap) {
  std::string s;
  for (const auto& l : cap.Lines())
    if (l.level != engine::LogLevel::Info) s += l.text + "\n";
  return s;
}

}  // namespace

// ---- archives written by other tools

TEST(ZipUtilityTest, ArchivesWrittenByOtherToolsExtractByteForByte) {
  struct Case {
    const char* file;
    const char* password;
  };
  // Between them the archives cover stored, deflated and bzip2 data, both password schemes, zip64
  // records and sizes written after the data. All hold the same FixtureTree, so one comparison
  // serves every row.
  const Case cases[] = {
      {"infozip.zip", ""},          {"infozip-password.zip", "secret"},
      {"infozip-streamed.zip", ""}, {"infozip-zip64.zip", ""},
      {"7z-aes256.zip", "secret"},  {"7z-bzip2.zip", ""},
      {"python-stored.zip", ""},    {"python-deflate.zip", ""},
      {"python-bzip2.zip", ""},     {"python-descriptor.zip", ""},
      {"python-zip64.zip", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gstest::TempDir dir;
    engine::LogCapture cap;
    RecordingUnzip cb;
    std::string path = FixturePath(c.file);
    EXPECT_TRUE(ZipUtility::UnzipFile(path, dir.str(), c.password, &cb)) << ErrorLines(cap);
    EXPECT_EQ(FilesUnder(dir.path()), FixtureTree());
    EXPECT_EQ(cb.finished, std::vector<bool>{true});
    // Each file reported once, with a position that only moves forward within the archive.
    EXPECT_EQ(cb.written.size(), FixtureTree().size());
    for (size_t i = 0; i < cb.positions.size(); ++i) {
      EXPECT_GE(cb.positions[i], 0);
      EXPECT_LE(cb.positions[i], static_cast<int64_t>(fs::file_size(path)));
      if (i > 0) {
        // Equal neighbours pass: a position may stay where it was from one file to the next, but
        // may not go back.
        EXPECT_GE(cb.positions[i], cb.positions[i - 1]);
      }
    }
  }
}

TEST(ZipUtilityTest, StreamBytesAndFileInputsReadTheSameArchive) {
  std::string path = FixturePath("python-deflate.zip");
  // One buffer serves two inputs: the stream shares ownership of it, while the span below only
  // points into it, so `bytes` has to live until both extractions are done.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(ReadBytes(path));
  gstest::TempDir a, b, c;
  MemoryStream shared(bytes);
  EXPECT_TRUE(ZipUtility::UnzipFile(&shared, a.str()));
  EXPECT_TRUE(ZipUtility::UnzipFile(std::span<const uint8_t>(*bytes), b.str()));
  auto file = FileStream::Open(path);
  // Stops the test before the result is dereferenced if the file could not be opened. `file` keeps
  // owning the stream; UnzipFile only gets a raw pointer to it.
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(ZipUtility::UnzipFile(file->get(), c.str()));
  EXPECT_EQ(FilesUnder(a.path()), FixtureTree());
  EXPECT_EQ(FilesUnder(b.path()), FixtureTree());
  EXPECT_EQ(FilesUnder(c.path()), FixtureTree());
}

// A password problem has to show before the first file appears. FilesUnder lists no folders, so an
// output folder or subfolder created on the way would not fail the last check.
TEST(ZipUtilityTest, MissingOrWrongPasswordFailsBeforeWritingAFile) {
  struct Case {
    const char* file;
    const char* password;
    const char* error;
  };
  const Case cases[] = {
      {"infozip-password.zip", "", "[ZipUtility.UnzipFile]: No password provided"},
      {"infozip-password.zip", "wrong", "[ZipUtility.UnzipFile]: Wrong password provided"},
      {"7z-aes256.zip", "", "[ZipUtility.UnzipFile]: No password provided"},
      {"7z-aes256.zip", "wrong", "[ZipUtility.UnzipFile]: Wrong password provided"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / '" + c.password + "'");
    gstest::TempDir dir;
    engine::LogCapture cap;
    RecordingUnzip cb;
    EXPECT_FALSE(ZipUtility::UnzipFile(FixturePath(c.file), dir.str(), c.password, &cb));
    EXPECT_TRUE(cap.Has(engine::LogLevel::Error, c.error)) << ErrorLines(cap);
    EXPECT_EQ(cb.finished, std::vector<bool>{false});
    EXPECT_TRUE(FilesUnder(dir.path()).empty());
  }
}

// ---- names and links that try to leave the output folder

TEST(ZipUtilityTest, EntryNamesLeavingTheFolderFailWithoutWritingOutside) {
  struct Case {
    const char* file;
    const char* error;
  };
  const Case cases[] = {
      {"evil-dotdot.zip", "[ZipUtility.UnzipFile]: entry name leaving the folder: ../x"},
      {"evil-absolute.zip", "[ZipUtility.UnzipFile]: entry name leaving the folder: /abs/../../x"},
      {"evil-drive.zip", "[ZipUtility.UnzipFile]: entry name with a drive letter: C:\\x"},
      {"evil-backslash.zip", "[ZipUtility.UnzipFile]: entry name leaving the folder: a\\..\\..\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gstest::TempDir root;
    // The output folder sits three levels below root so that a climbing name still lands where
    // FilesUnder(root) looks. For example, "../x" taken from one/two/out would become one/two/x
    // and show up as an extra file.
    fs::path out = root.path() / "one" / "two" / "out";
    engine::LogCapture cap;
    RecordingUnzip cb;
    EXPECT_FALSE(ZipUtility::UnzipFile(FixturePath(c.file), out.string(), "", &cb));
    EXPECT_TRUE(cap.Has(engine::LogLevel::Error, c.error)) << ErrorLines(cap);
    EXPECT_EQ(cb.finished, std::vector<bool>{false});
    // The harmless entry before it is kept; nothing exists anywhere else under root.
    EXPECT_EQ(FilesUnder(root.path()),
              (std::map<std::string, std::string>{{"one/two/out/ok.txt", "ok\n"}}));
  }
  // Another form of absolute name: still absolute once the one leading "/" is dropped.
  gstest::TempDir root;
  engine::LogCapture cap;
  // This archive has no harmless entry ahead of the bad one, so here the whole tree must stay
  // empty, unlike in the cases above.
  StoredZip z = MakeStoredZip({{"//etc/x", "no"}});
  EXPECT_FALSE(ZipUtility::UnzipFile(AsBytes(z.bytes), (root.path() / "out").string()));
  EXPECT_TRUE(
      cap.Has(engine::LogLevel::Error, "[ZipUtility.UnzipFile]: absolute entry name: //etc/x"));
  EXPECT_TRUE(FilesUnder(root.path()).empty());
}

// A link entry does not fail the extraction: it is passed over with a warning and the call still
// returns true. The entry after it, whose path goes through the link's name, must then get an
// ordinary folder.
TEST(ZipUtilityTest, SymbolicLinkEntriesAreNotCreatedNorFollowed) {
  gstest::TempDir root;
  fs::path out = root.path() / "a" / "out";
  engine::LogCapture cap;
  EXPECT_TRUE(ZipUtility::UnzipFile(FixturePath("evil-symlink.zip"), out.string()));
  EXPECT_TRUE(cap.Has(engine::LogLevel::Warning,
                      "[ZipUtility.UnzipFile]: symbolic link not extracted: link"));
  // "link/escape.txt" lands in a real folder named link, inside the output folder.
  EXPECT_EQ(FilesUnder(root.path()),
            (std::map<std::string, std::string>{{"a/out/ok.txt", "ok\n"},
                                                {"a/out/link/escape.txt", "escaped\n"}}));
  // is_symlink looks at the directory entry itself and not at what it points to, so a link to a
  // real folder would be caught as well.
  EXPECT_FALSE(fs::is_symlink(out / "link"));
}

// ---- damaged input

TEST(ZipUtilityTest, DamagedInputFailsWithItsErrorLine) {
  // Layout of this archive: a's local header is at 0 (30 bytes, 5 of name, 10 of data), b's at 45,
  // the central records at 99 and 150, the end record at 201, 223 bytes in all. The patches below
  // count from these starts. In a central record the method is at +10, the packed size at +20, the
  // full size at +24 and the header offset at +42; in a local header the method is at +8 and the
  // sizes at +18 and +22.
  StoredZip one = MakeStoredZip({{"a.txt", "first file"}, {"b.txt", "second file, longer"}});
  const std::string good = one.bytes;
  const size_t cdA = one.centralOffsets[0];
  const size_t cdB = one.centralOffsets[1];
  const size_t localA = one.headerOffsets[0];
  // Gives a damaged copy and leaves `good` as it was, so the cases don't add up. Each patch writes
  // four little-endian bytes. For the two-byte method field this also covers the two bytes of the
  // time after it, which MakeStoredZip sets to zero anyway, so 77 changes the method alone.
  auto patched = [&](std::vector<std::pair<size_t, uint32_t>> patches) {
    std::string s = good;
    for (auto [offset, value] : patches) PutU32(s, offset, value);
    return s;
  };
  std::string damagedDeflate = ReadFile(FixturePath("python-deflate.zip"));
  // find gives the name's first occurrence, the one in front of the data. The name is 13 bytes
  // long, so +20 is 7 bytes past its end. XOR with a non-zero value is sure to change the byte,
  // whatever it held.
  damagedDeflate[damagedDeflate.find("dir/lorem.txt") + 20] ^= 0x55;  // inside its data
  struct Case {
    const char* what;
    std::string bytes;
    // Null where only the "[ZipUtility.UnzipFile]: " prefix is required and the rest of the
    // wording is left open.
    const char* error;
  };
  // Two cuts worked out: the end record cut off keeps 213 of 223 bytes, so 12 of that record's 22
  // remain. The shortened directory keeps bytes 0 to 159 and then the intact end record, which
  // still announces 102 bytes of directory from 99, more than is there.
  const Case cases[] = {
      {"not a zip", std::string(300, 'x'), "[ZipUtility.UnzipFile]: Not a zip archive"},
      {"zero bytes", "", "[ZipUtility.UnzipFile]: Not a zip archive"},
      {"end record cut off", good.substr(0, good.size() - 10),
       "[ZipUtility.UnzipFile]: Not a zip archive"},
      {"central directory cut short", good.substr(0, cdB + 10) + good.substr(good.size() - 22),
       nullptr},
      {"sizes larger than the data",
       patched({{cdA + 20, 5000}, {cdA + 24, 5000}, {localA + 18, 5000}, {localA + 22, 5000}}),
       nullptr},
      {"size smaller than the data",
       patched({{cdA + 20, 3}, {cdA + 24, 3}, {localA + 18, 3}, {localA + 22, 3}}), nullptr},
      {"uncompressed size lying", patched({{cdA + 24, 4}}), nullptr},
      {"size near 4 GiB", patched({{cdB + 20, 0xFFFFFFF0u}, {cdB + 24, 0xFFFFFFF0u}}), nullptr},
      {"header offset past the end", patched({{cdB + 42, 0x7FFFFFF0u}}), nullptr},
      {"damaged deflate data", damagedDeflate, nullptr},
      {"unknown compression method", patched({{cdA + 10, 77}, {localA + 8, 77}}),
       "[ZipUtility.UnzipFile]: Compression method not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gstest::TempDir root;
    engine::LogCapture cap;
    RecordingUnzip cb;
    // Declared before the stream that is built over it, so it is destroyed after it.
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    MemoryStream stream{std::span<const uint8_t>(bytes)};
    EXPECT_FALSE(ZipUtility::UnzipFile(&stream, (root.path() / "out").string(), "", &cb));
    EXPECT_EQ(cb.finished, std::vector<bool>{false});
    std::vector<engine::LogLine> lines = cap.Lines();
    // Counts lines of every level: one failure gives one line, with no warning or info beside it.
    // It has to be an ASSERT, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << ErrorLines(cap);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    // A null error must not reach the string comparison. The other branch is a "starts with" test:
    // rfind from position 0 can only match at the very start.
    if (c.error)
      EXPECT_EQ(lines[0].text, c.error);
    else
      EXPECT_EQ(lines[0].text.rfind("[ZipUtility.UnzipFile]: ", 0), 0u) << lines[0].text;
    // Nothing half-written is left under a temporary name.
    for (const auto& [name, data] : FilesUnder(root.path()))
      EXPECT_EQ(name.find(".unzip-"), std::string::npos) << name;
  }
}

// ---- arguments

TEST(ZipUtilityTest, AbsentInputOrEmptyOutputPathFailAtOnce) {
  // Unlike a damaged archive, a missing argument is refused without any log line; the return value
  // and the single OnFinished(false) are the only signs. No entry is offered to OnPreUnzip either.
  gstest::TempDir dir;
  std::vector<uint8_t> zip = ReadBytes(FixturePath("infozip.zip"));
  MemoryStream stream{std::span<const uint8_t>(zip)};
  struct Case {
    const char* what;
    std::function<bool(RecordingUnzip*)> call;
  };
  // The lambdas capture by reference, so `dir`, `zip` and `stream` must be declared above them.
  // The typed empty arguments, such as the cast null, settle which UnzipFile overload each case
  // calls.
  const Case cases[] = {
      {"empty output path, stream",
       [&](RecordingUnzip* cb) { return ZipUtility::UnzipFile(&stream, "", "", cb); }},
      {"empty output path, bytes",
       [&](RecordingUnzip* cb) {
         return ZipUtility::UnzipFile(std::span<const uint8_t>(zip), "", "", cb);
       }},
      {"empty output path, file",
       [&](RecordingUnzip* cb) {
         return ZipUtility::UnzipFile(FixturePath("infozip.zip"), "", "", cb);
       }},
      {"no stream",
       [&](RecordingUnzip* cb) {
         return ZipUtility::UnzipFile(static_cast<Stream*>(nullptr), dir.str(), "", cb);
       }},
      {"no bytes",
       [&](RecordingUnzip* cb) {
         return ZipUtility::UnzipFile(std::span<const uint8_t>(), dir.str(), "", cb);
       }},
      {"no file name",
       [&](RecordingUnzip* cb) { return ZipUtility::UnzipFile(std::string(), dir.str(), "", cb); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::LogCapture cap;
    RecordingUnzip cb;
    EXPECT_FALSE(c.call(&cb));
    EXPECT_EQ(cb.finished, std::vector<bool>{false});
    EXPECT_TRUE(cb.seen.empty());
    EXPECT_TRUE(cap.Lines().empty()) << ErrorLines(cap);
  }
  EXPECT_TRUE(FilesUnder(dir.path()).empty());
}

// An archive that is named but can't be opened does get an error line, with the path and the
// system's reason, whereas an empty name fails silently.
TEST(ZipUtilityTest, MissingArchiveFileIsAnErrorLine) {
  gstest::TempDir dir;
  engine::LogCapture cap;
  RecordingUnzip cb;
  std::string missing = (dir.path() / "nothing.zip").string();
  EXPECT_FALSE(ZipUtility::UnzipFile(missing, dir.str(), "", &cb));
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "[ZipUtility.UnzipFile]: cannot open " + missing +
                                                   ": No such file or directory"));
  EXPECT_EQ(cb.finished, std::vector<bool>{false});
}

TEST(ZipUtilityTest, OnPreUnzipFalseSkipsTheEntry) {
  gstest::TempDir dir;
  RecordingUnzip cb;
  // Skipped entries are still offered, so of the fixture's five files `seen` ends with five and
  // `written` with three. The extraction as a whole succeeds.
  cb.skip = {"dir/lorem.txt", "empty.txt"};
  EXPECT_TRUE(ZipUtility::UnzipFile(FixturePath("python-stored.zip"), dir.str(), "", &cb));
  std::map<std::string, std::string> expected = FixtureTree();
  expected.erase("dir/lorem.txt");
  expected.erase("empty.txt");
  EXPECT_EQ(FilesUnder(dir.path()), expected);
  EXPECT_EQ(cb.seen.size(), FixtureTree().size());
  EXPECT_EQ(cb.written.size(), expected.size());
}

TEST(ZipUtilityTest, ExistingFilesAreReplacedWholeAndFoldersKept) {
  gstest::TempDir dir;
  // The new hello.txt is 12 bytes long. Writing it over the old one without truncating would leave
  // 9,988 bytes of 'o' behind it, which the comparison would show.
  WriteFile(dir.path() / "hello.txt", std::string(10000, 'o'));  // longer than the new one
  WriteFile(dir.path() / "keep.txt", "mine");
  EXPECT_TRUE(ZipUtility::UnzipFile(FixturePath("infozip.zip"), dir.str()));
  std::map<std::string, std::string> expected = FixtureTree();
  expected["keep.txt"] = "mine";
  EXPECT_EQ(FilesUnder(dir.path()), expected);
}

// A player killed mid-extraction leaves its temporary file; the next extraction into the
// folder removes it, and only it: not what a live extraction (this process) writes, nor
// files that merely look alike.
TEST(ZipUtilityTest, TemporariesOfAKilledExtractionAreRemovedByTheNext) {
  // The child leaves through _exit, so it runs none of the test program's exit handlers and
  // flushes no copied output buffers. The parent must reap it: until waitpid returns, an exited
  // child is a zombie and its pid still counts as taken.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // its pid now names no process
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(getpid());
  gstest::TempDir dir;
  // One leftover lies at the top and one in "sub", a folder the archive puts no file into, so the
  // clean-up must look through the whole output folder and not just where it writes.
  const std::vector<std::string> gone = {".unzip-" + dead + "-7.tmp",
                                         "sub/.unzip-" + dead + "-8.tmp"};
  // This process's own names stay, among them the ones its extraction is about to take.
  const std::vector<std::string> kept = {".unzip-" + live + "-1.tmp", ".unzip-" + live + "-2.tmp",
                                         ".unzip-" + dead + "-9.tmp.bak", ".unzip-" + dead + ".tmp",
                                         "unzip-" + dead + "-3.tmp"};
  for (const auto& name : gone) WriteFile(dir.path() / name, "half");
  // The look-alikes carry the dead pid too, and each breaks the name pattern in one place:
  // something after ".tmp", no counter, no leading dot.
  for (const auto& name : kept) WriteFile(dir.path() / name, "other");
  engine::LogCapture cap;
  EXPECT_TRUE(ZipUtility::UnzipFile(FixturePath("infozip.zip"), dir.str()));
  for (const auto& name : gone) EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  EXPECT_TRUE(cap.Has(engine::LogLevel::Warning,
                      "[ZipUtility.UnzipFile]: removed a file an interrupted extraction left: " +
                          (dir.path() / gone[0]).string()));
}

TEST(ZipUtilityTest, NamesAsLongAsTheFileSystemAllowsExtract) {
  gstest::TempDir dir;
  // 251 letters and ".txt" make 255 bytes. The limit holds for each path component, so "deep/"
  // doesn't count towards it. A temporary name formed by adding to the entry's own name would
  // exceed it.
  const std::string name = "deep/" + std::string(251, 'n') + ".txt";  // 255 bytes: the limit
  StoredZip z = MakeStoredZip({{name, "long"}});
  EXPECT_TRUE(ZipUtility::UnzipFile(AsBytes(z.bytes), dir.str()));
  EXPECT_EQ(FilesUnder(dir.path()), (std::map<std::string, std::string>{{name, "long"}}));
}

// ---- creating archives

namespace {

// Notes what Zip announces. `pre` takes each name before `skip` is consulted, so entries left out
// are listed there too. Folder names end in "/", and `skip` must spell them that way to match.
class RecordingZip : public ZipUtility::ZipCallback {
 public:
  bool OnPreZip(const LuaFramework::ZipEntry& entry) override {
    pre.push_back(entry.name);
    return skip.count(entry.name) == 0;
  }
  void OnPostZip(const LuaFramework::ZipEntry& entry) override { post.push_back(entry.name); }
  void OnFinished(bool result) override { finished.push_back(result); }
  std::set<std::string> skip;
  std::vector<std::string> pre, post;
  std::vector<bool> finished;
};

}  // namespace

// The round trip alone could hide an error that writer and reader share, so unzip and zipinfo
// judge the same archive as well. The test needs both tools.
TEST(ZipUtilityTest, ZipThenUnzipGivesTheFilesBackAndOtherToolsAcceptIt) {
  GS_NEED_TOOL("unzip");
  GS_NEED_TOOL("zipinfo");
  gstest::TempDir src;
  for (const auto& [name, data] : FixtureTree()) WriteFile(src.path() / name, data);
  for (const char* password : {"", "secret"}) {
    SCOPED_TRACE(std::string("password '") + password + "'");
    gstest::TempDir out;
    std::string archive = (out.path() / "made.zip").string();
    RecordingZip zcb;
    engine::LogCapture cap;
    ASSERT_TRUE(
        ZipUtility::Zip({(src.path() / "hello.txt").string(), (src.path() / "dir").string(),
                         (src.path() / "文字").string(), (src.path() / "empty.txt").string()},
                        archive, password, &zcb))
        << ErrorLines(cap);
    EXPECT_EQ(zcb.finished, std::vector<bool>{true});
    // Entry names start at the last component of each given path, the order of the paths is kept,
    // and a folder comes before its contents.
    EXPECT_EQ(zcb.pre, (std::vector<std::string>{"hello.txt", "dir/", "dir/lorem.txt", "dir/sub/",
                                                 "dir/sub/data.bin", "文字/", "文字/说明.txt",
                                                 "empty.txt"}));
    // A folder is reported after everything in it.
    EXPECT_EQ(zcb.post, (std::vector<std::string>{"hello.txt", "dir/lorem.txt", "dir/sub/data.bin",
                                                  "dir/sub/", "dir/", "文字/说明.txt", "文字/",
                                                  "empty.txt"}));

    gstest::TempDir back;
    EXPECT_TRUE(ZipUtility::UnzipFile(archive, back.str(), password));
    EXPECT_EQ(FilesUnder(back.path()), FixtureTree());

    // An empty password must leave out -P altogether; `*password` is then the terminating zero and
    // so false.
    gstest::ProcResult r = gstest::RunShell(
        "unzip -t " + std::string(*password ? "-P secret " : "") + "'" + archive + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("No errors detected"), std::string::npos) << r.output;
    // Every file deflated at the maximum level ("defX"); encrypted ones listed in capitals.
    r = gstest::RunShell("zipinfo '" + archive + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* name : {"hello.txt", "dir/lorem.txt", "dir/sub/data.bin"}) {
      // The blank in front and the newline behind pin the whole name at the end of its line. If
      // that line were the first, rfind would give npos, and npos + 1 wraps to 0, the start of the
      // output.
      size_t at = r.output.find(std::string(" ") + name + "\n");
      ASSERT_NE(at, std::string::npos) << r.output;
      size_t lineStart = r.output.rfind('\n', at) + 1;
      std::istringstream line(r.output.substr(lineStart, at - lineStart));
      std::string mode, version, os, size, kind, method;
      line >> mode >> version >> os >> size >> kind >> method;
      EXPECT_EQ(method, "defX") << name;
      // isupper may return any non-zero value, so it is turned into a bool before the comparison.
      // The cast is needed because a negative char is not a valid argument.
      EXPECT_EQ(std::isupper(static_cast<unsigned char>(kind[0])) != 0, *password != 0) << kind;
    }
  }
}

TEST(ZipUtilityTest, OnPreZipFalseLeavesOutAFileOrAWholeFolder) {
  gstest::TempDir src, out;
  for (const auto& [name, data] : FixtureTree()) WriteFile(src.path() / name, data);
  std::string archive = (out.path() / "made.zip").string();
  RecordingZip zcb;
  // Refusing "dir/sub/" takes its data.bin with it although that name is not listed, which leaves
  // dir/lorem.txt alone in the archive.
  zcb.skip = {"dir/sub/", "hello.txt"};
  ASSERT_TRUE(ZipUtility::Zip({(src.path() / "hello.txt").string(), (src.path() / "dir").string()},
                              archive, "", &zcb));
  gstest::TempDir back;
  EXPECT_TRUE(ZipUtility::UnzipFile(archive, back.str()));
  EXPECT_EQ(
      FilesUnder(back.path()),
      (std::map<std::string, std::string>{{"dir/lorem.txt", FixtureTree()["dir/lorem.txt"]}}));
}

TEST(ZipUtilityTest, ZipFailsOnAMissingPathAndLeavesAnExistingArchive) {
  gstest::TempDir dir;
  WriteFile(dir.path() / "a.txt", "a");
  std::string archive = (dir.path() / "old.zip").string();
  WriteFile(archive, "old archive");
  std::string missing = (dir.path() / "missing").string();
  engine::LogCapture cap;
  RecordingZip zcb;
  // The good path comes first, so the failure arises with a valid file already in the list. Even
  // then the old archive must keep its bytes.
  EXPECT_FALSE(ZipUtility::Zip({(dir.path() / "a.txt").string(), missing}, archive, "", &zcb));
  EXPECT_TRUE(
      cap.Has(engine::LogLevel::Error, "[ZipUtility.Zip]: no such file or folder: " + missing));
  EXPECT_EQ(zcb.finished, std::vector<bool>{false});
  EXPECT_EQ(ReadFile(archive), "old archive");

  // Both calls share one recorder, so the two entries in `finished` show one report for each:
  // first for an empty list of paths, then for an empty archive path.
  RecordingZip none;
  EXPECT_FALSE(ZipUtility::Zip({}, archive, "", &none));
  EXPECT_FALSE(ZipUtility::Zip({(dir.path() / "a.txt").string()}, "", "", &none));
  EXPECT_EQ(none.finished, (std::vector<bool>{false, false}));
}

// Leaving everything out is a success and not an error, and the archive it gives must itself
// extract successfully with no entries offered.
TEST(ZipUtilityTest, ZipOfNothingIncludedWritesAnEmptyArchive) {
  gstest::TempDir dir;
  WriteFile(dir.path() / "a.txt", "a");
  std::string archive = (dir.path() / "empty.zip").string();
  RecordingZip zcb;
  zcb.skip = {"a.txt"};
  ASSERT_TRUE(ZipUtility::Zip({(dir.path() / "a.txt").string()}, archive, "", &zcb));
  RecordingUnzip cb;
  gstest::TempDir back;
  EXPECT_TRUE(ZipUtility::UnzipFile(archive, back.str(), "", &cb));
  EXPECT_TRUE(cb.seen.empty());
  EXPECT_EQ(cb.finished, std::vector<bool>{true});
}

// ---- bzip2

TEST(ZipUtilityTest, CompressThenDeCompressGivesTheBytesBack) {
  GS_NEED_TOOL("bzip2");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + "\n";
  std::string noise(300000, '\0');
  uint32_t x = 12345;
  // A generator with a fixed seed, so each run gets the same bytes. The top 8 bits of the state
  // are taken because the low bits of such a generator repeat after short cycles.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  gstest::TempDir dir;
  // The inputs run from nothing and one byte to 157,930 bytes of repeating lines and 300,000 bytes
  // of noise, which bzip2 can't shrink, so the packed form may be larger than the input.
  for (const std::string& input : {std::string(), std::string("a"), text, noise}) {
    SCOPED_TRACE(input.size());
    engine::LogCapture cap;
    // Even empty input must give a complete bzip2 stream: the external bzip2 below has to accept
    // it, and DeCompress treats zero bytes as an error.
    std::vector<uint8_t> packed = ZipUtility::Compress(AsBytes(input));
    std::vector<uint8_t> unpacked = ZipUtility::DeCompress(packed);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), input);
    EXPECT_TRUE(cap.Has(engine::LogLevel::Info, "Compress start " + std::to_string(input.size())));
    EXPECT_TRUE(cap.Has(engine::LogLevel::Info, "Compress end " + std::to_string(packed.size())));
    EXPECT_TRUE(
        cap.Has(engine::LogLevel::Info, "DeCompress start " + std::to_string(packed.size())));
    EXPECT_TRUE(cap.Has(engine::LogLevel::Info, "DeCompress end " + std::to_string(input.size())));
    WriteFile(dir.path() / "x.bz2", std::string(packed.begin(), packed.end()));
    gstest::ProcResult r = gstest::RunShell("bzip2 -dc '" + (dir.path() / "x.bz2").string() + "'");
    EXPECT_EQ(r.status, 0);
    // Compared inside EXPECT_TRUE, a mismatch prints the short message and not up to 300,000 raw
    // bytes.
    EXPECT_TRUE(r.output == input) << "bzip2 -d disagrees";
  }
}

// An empty result is also the right answer for a stream that holds nothing, so the error line is
// what marks these as failures.
TEST(ZipUtilityTest, DeCompressOfBytesThatAreNotAWholeStreamGivesNothing) {
  std::vector<uint8_t> packed = ZipUtility::Compress(AsBytes(std::string(5000, 'z') + "tail"));
  std::vector<uint8_t> damaged = packed;
  damaged[damaged.size() / 2] ^= 0xff;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // Eight bytes off the end take away the stream's closing checksum and part of the end mark
  // before it, so the decoder runs out of input while still expecting more. The damaged copy keeps
  // its full length and has one byte inverted in the middle, so it must fail on content instead.
  const Case cases[] = {
      {"empty", {}, "[ZipUtility.DeCompress]: unexpected end of bzip2 data"},
      {"not bzip2",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
       "[ZipUtility.DeCompress]: not bzip2 data"},
      {"cut short", std::vector<uint8_t>(packed.begin(), packed.end() - 8),
       "[ZipUtility.DeCompress]: unexpected end of bzip2 data"},
      {"damaged", damaged, "[ZipUtility.DeCompress]: damaged bzip2 data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::LogCapture cap;
    EXPECT_TRUE(ZipUtility::DeCompress(c.bytes).empty());
    EXPECT_TRUE(cap.Has(engine::LogLevel::Error, c.error)) << ErrorLines(cap);
  }
}
