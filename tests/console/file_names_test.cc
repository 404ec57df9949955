/*
 * Checks the way from a name as typed to a file on the host. NormaliseName turns the text into a
 * full upper-case name with a drive, using only the DriveMap, and refuses bad names. ResolveName
 * then walks that name through the disk's directories and returns 0 or an error code, with the
 * host path in its last argument. Device names and wildcard patterns are tested apart from this
 * path.
 */
#include "console/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_disk.h"

namespace twk {
namespace {

// Root 0 belongs to drive A. Drive B gets no root, which the 68 case relies on. The working
// directory has two dots in its last part, which would be a bad name if it were typed.
DriveMap Drives() {
  DriveMap drives;
  drives.roots[0] = "/floppy";
  drives.workingDirectory = "/home/Me/my.cards.d";
  drives.homeDirectory = "/home/Me";
  return drives;
}

TEST(FileNamesTest, DeviceNames) {
  const char* devices[] = {
      "SCRN:", "scrn:", "LPT1:", "lpt3:xyz", "KYBD:", "CONS:", "COM1:", "COM2:", "PIPE:", "Lpt2:"};
  // The colon is part of a device name and must follow it directly, with nothing before the name.
  // Text after the colon is allowed, as "lpt3:xyz" shows above.
  const char* files[] = {"SCRN", "LPT4:", "LPT1", "COM3:", "SCRN.DAT", "A:SCRN:", "XSCRN:", ""};
  for (const char* name : devices) EXPECT_TRUE(IsDeviceName(name)) << name;
  for (const char* name : files) EXPECT_FALSE(IsDeviceName(name)) << name;
}

TEST(FileNamesTest, Normalisation) {
  struct Case {
    const char* name;
    const char* full;  // nullptr: a bad name
  };
  const std::string deep = "\\" + std::string(8, 'D') + ".EXT";  // 13 characters
  // The loop adds nine components, 2 + 9 * 13 = 119 characters, as a tenth would give 132. A
  // backslash and "FFFFF.FFF" bring it to 129. The typed name leaves out "C:", which normalising
  // puts back.
  std::string limit = "C:";
  while (limit.size() + deep.size() <= 129) limit += deep;
  const std::string fits = limit.substr(2) + "\\" + "FFFFF.FFF";  // to 129 exactly
  const std::string tooLong = fits + "G";
  // Typed parts become upper case, while those from the working or home directory keep their
  // spelling. A part of more than eight characters without a dot gets one after the eighth, so
  // "documents" becomes "DOCUMENT.S"; one that has a dot is left as it is. Three ".." climb from
  // the working directory to the root, and a fourth makes the name bad.
  const Case cases[] = {
      {"TWK.DAT", "C:\\home\\Me\\my.cards.d\\TWK.DAT"},
      {"twk.dat", "C:\\home\\Me\\my.cards.d\\TWK.DAT"},
      {"\\cards\\Twk.Dat", "C:\\CARDS\\TWK.DAT"},
      {"/home/me/cards/", "C:\\HOME\\ME\\CARDS"},
      {"c:/x//y", "C:\\X\\Y"},
      {"a:TWK.DAT", "A:\\TWK.DAT"},
      {"A:", "A:\\"},
      {"z:\\q", "Z:\\Q"},
      {"documents\\x", "C:\\home\\Me\\my.cards.d\\DOCUMENT.S\\X"},
      {"ABCDEFGHIJK", "C:\\home\\Me\\my.cards.d\\ABCDEFGH.IJK"},
      {"ABCDEFGHIJK.LM", "C:\\home\\Me\\my.cards.d\\ABCDEFGHIJK.LM"},
      {"..\\TWK.DAT", "C:\\home\\Me\\TWK.DAT"},
      {"~/TWK.DAT", "C:\\home\\Me\\TWK.DAT"},
      {"~/cards/", "C:\\home\\Me\\CARDS"},
      {"~/cards/../twk.dat", "C:\\home\\Me\\TWK.DAT"},
      {"~\\x", "C:\\home\\Me\\my.cards.d\\~\\X"},  // only "~/" is the home directory
      {"a:~/x", "A:\\~\\X"},
      {"..\\..\\..\\X", "C:\\X"},
      {"\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"\\..", nullptr},
      {"..\\..\\..\\..", nullptr},
      {"A:..", nullptr},
      {"A.B.C", nullptr},
      {"...", nullptr},
      {"TWK\"", nullptr},
      {"A+B", nullptr},
      {"A,B", nullptr},
      {"A:B:C", nullptr},
      {"A;B", nullptr},
      {"A<B", nullptr},
      {"A=B", nullptr},
      {"A>B", nullptr},
      {"A[B", nullptr},
      {"A]B", nullptr},
      {"A|B", nullptr},
      {"A\x01", nullptr},
      {"A\x7f", nullptr},
      {"\xe9t\xe9", nullptr},
      {"1:X", nullptr},
      {"*.DAT", nullptr},
      {"TWK.DA?", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto name = NormaliseName(c.name, Drives());
    if (c.full) {
      ASSERT_TRUE(name.has_value());
      EXPECT_EQ(name->Text(), c.full);
    } else {
      // The streamed text is evaluated only when the check fails, which is when the name holds a
      // value, so an empty optional is not dereferenced.
      EXPECT_FALSE(name.has_value()) << name->Text();
    }
  }
  // 129 characters are allowed, 130 are not; the working directory does not count.
  ASSERT_TRUE(NormaliseName(fits, Drives()).has_value());
  EXPECT_EQ(NormaliseName(fits, Drives())->Text().size(), 129u);
  EXPECT_FALSE(NormaliseName(tooLong, Drives()).has_value());
}

TEST(FileNamesTest, WildcardsOnlyInTheLastComponentWhenAllowed) {
  auto name = NormaliseName("\\dir\\twk.*", Drives(), true);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->Text(), "C:\\DIR\\TWK.*");
  EXPECT_FALSE(NormaliseName("\\d?r\\twk.dat", Drives(), true).has_value());
}

TEST(FileNamesTest, WorkingDirectoryOutsideDriveCIsItsRoot) {
  DriveMap drives;
  drives.roots[2] = "/srv/c";
  drives.workingDirectory = "/home/me";
  EXPECT_EQ(NormaliseName("X", drives)->Text(), "C:\\X");
  drives.workingDirectory = "/srv/c/sub";
  EXPECT_EQ(NormaliseName("X", drives)->Text(), "C:\\sub\\X");
  // So is a home directory outside it: "~" is then a name like any other.
  drives.homeDirectory = "/home/me";
  EXPECT_EQ(NormaliseName("~/X", drives)->Text(), "C:\\sub\\~\\X");
  // Inside drive C the root "/srv/c" is cut off and the rest becomes the start of the name; the
  // working directory "sub" plays no part.
  drives.homeDirectory = "/srv/c/users/me";
  EXPECT_EQ(NormaliseName("~/X", drives)->Text(), "C:\\users\\me\\X");
}

TEST(FileNamesTest, PatternMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Name and extension are compared separately, so "*" alone does not match a name with an
  // extension. A "?" may stand past the end of a part, as in "TWK?", but within it takes one
  // character: in "T?K" against "TK" it takes the K and leaves none for the last letter. What
  // follows a "*" in the same part is ignored.
  const Case cases[] = {
      {"*.*", "TWK.DAT", true},      {"*.*", "TWK", true},         {"*", "TWK", true},
      {"*", "TWK.DAT", false},       {"TWK.*", "TWK.ENC", true},   {"TWK.*", "TWK", true},
      {"T?K.DAT", "TWK.DAT", true},  {"T?K.DAT", "TK.DAT", false}, {"TWK?.DAT", "TWK.DAT", true},
      {"TW*X.DAT", "TWK.DAT", true}, {"TWK.D", "TWK.DAT", false},  {"TWK.DAT", "TWK.DAT", true},
      {"*.DAT", "TWK.ENC", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(FileNamesTest, ResolutionMatchesHostEntriesByNormalisedName) {
  test::MemoryDisk disk;
  disk.AddFile("/home/Me/my.cards.d/twk.dat", "");
  disk.AddFile("/home/Me/documents/Twk.Dat", "");
  // Both this file and the one above normalise to TWK.DAT; the entry spelled exactly so must win.
  disk.AddFile("/home/Me/documents/TWK.DAT", "");
  disk.AddDirectory("/floppy");
  DriveMap drives = Drives();
  struct Case {
    const char* name;
    int code;
    const char* path;
    bool exists;
  };
  const Case cases[] = {
      {"TWK.DAT", 0, "/home/Me/my.cards.d/twk.dat", true},
      {"\\HOME\\ME\\MY.CARDS.D\\TWK.DAT", 0, nullptr, false},  // MY.CARDS.D is a bad name
      {"/home/me/DOCUMENT.S/twk.dat", 0, "/home/Me/documents/TWK.DAT", true},
      {"..\\documents\\new.txt", 0, "/home/Me/documents/NEW.TXT", false},
      {"A:Twk.dat", 0, "/floppy/TWK.DAT", false},
      {"\\HOME\\NOBODY\\TWK.DAT", 76, nullptr, false},
      {"TWK.DAT\\X", 76, nullptr, false},
      {"B:X", 68, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto name = NormaliseName(c.name, drives);
    // Code 0 without a path marks a name that NormaliseName itself refuses, so there is nothing to
    // resolve.
    if (!c.path && c.code == 0) {
      EXPECT_FALSE(name.has_value());
      continue;
    }
    ASSERT_TRUE(name.has_value());
    HostPath host;
    EXPECT_EQ(ResolveName(*name, drives, disk, &host), c.code);
    if (c.path) {
      EXPECT_EQ(host.path, c.path);
      EXPECT_EQ(host.exists, c.exists);
    }
  }
  // A missing working directory is a missing path.
  drives.workingDirectory = "/gone";
  HostPath host;
  // NormaliseName does not look at the disk, so the missing directory comes to light only here.
  EXPECT_EQ(ResolveName(*NormaliseName("X", drives), drives, disk, &host), 76);
}

}  // namespace
}  // namespace twk
