// uninstall.exe's logic on real folders (a scratch folder stands in for the
// destination, the desktop and Program Files), with the registry, the
// elevation and the temporary copy played by the fake services.
#include "uninstall/uninstaller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/fake_services.h"
#include "core/fake_toolkit.h"
#include "core/test_util.h"
#include "install/uninstall_script.h"
#include "install/uninstall_support.h"
#include "system/file.h"
#include "system/install_journal.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

using testing::FakeServices;
using testing::FakeToolkit;
using testing::MakeTestLink;
using testing::ReadWholeFile;
using testing::TreeSnapshot;
using testing::WriteWholeFile;
using Snapshot = std::map<std::string, std::string>;

const char kTitle[] = "Synth App";
const std::string kKey = UninstallKey("{01234567-89AB-CDEF-0123-456789ABCDEF}");

class UninstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder :
         {"Synth App/data/sub", "Desktop", "Program Files/VSTPlugins",
          "Program Files/Steinberg/VSTPlugins", "Program Files/Common Files/VST3"}) {
      ASSERT_TRUE(CreateDirectories(dir_.Join(folder)));
    }
    destination_ = dir_.Join(kTitle);
    program_ = dir_.Join("Synth App/uninstall.exe");
    shortcut_ = dir_.Join("Desktop/Synth App.lnk");
    for (const char* file :
         {"Synth App/Synth.exe", "Synth App/data/a.txt", "Synth App/data/sub/b.txt",
          "Synth App/uninstall.exe", "Desktop/Synth App.lnk", "beside.txt"}) {
      WriteWholeFile(dir_.Join(file), std::string("content of ") + file);
    }
    const std::string separator(1, NativeSeparator());
    services_.folders[kCsidlDesktopDirectory] = dir_.Join("Desktop") + separator;
    services_.folders[kCsidlCommonDesktopDirectory] = "";
    services_.folders[kCsidlProgramFiles] = dir_.Join("Program Files") + separator;
    services_.shortcut_targets[shortcut_] = dir_.Join("Synth App/Synth.exe");
  }

  // What the install leaves: the script and the entry, under the root an
  // administrator (or else a user) gets.
  void Install(bool administrator) {
    services_.administrator = administrator;
    WriteUninstallSupport(
        {destination_, shortcut_, kTitle, "v1.0 ", dir_.Join("Synth App/Synth.exe"), 0, ""},
        {{"Synth.exe", false},
         {"data/", true},
         {"data/a.txt", false},
         {"data/sub/", true},
         {"data/sub/b.txt", false},
         {"Info.txt", false},
         {"uninstall.exe", false}},
        services_, services_);
    root_ = administrator ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser;
    ASSERT_TRUE(HasEntry());
  }

  int Run(std::vector<std::string> arguments) {
    UninstallerTiming timing;
    timing.removal.retry_for = std::chrono::milliseconds(0);
    timing.finish_for = std::chrono::milliseconds(0);
    return RunUninstaller({program_, std::move(arguments)}, toolkit_, services_, services_, timing);
  }

  bool HasEntry() const { return services_.registry.count({root_, kKey}) > 0; }
  std::string Script() { return ReadWholeFile(dir_.Join("Synth App/uninstall.bat")); }
  std::string Path(const char* relative) const { return dir_.Join(relative); }
  bool Exists(const char* relative) const {
    return FileExists(Path(relative)) || DirectoryExists(Path(relative));
  }
  // Everything in the scratch folder but what the script names, as it is.
  Snapshot Untouched() const {
    Snapshot all = TreeSnapshot(dir_.path());
    Snapshot kept;
    for (const auto& [path, content] : all) {
      if (!path.starts_with("Synth App") && path != "Desktop/Synth App.lnk") kept[path] = content;
    }
    return kept;
  }

  testing::ScratchDir dir_;
  std::vector<std::string> journal_;
  FakeServices services_{journal_};
  FakeToolkit toolkit_{journal_};
  std::string destination_;
  std::string program_;
  std::string shortcut_;
  RegistryRoot root_ = RegistryRoot::kCurrentUser;
};

TEST_F(UninstallerTest, VerySilentRemovesEverythingOfOursAndHandsItsOwnFileToTheCopy) {
  Install(false);
  WriteWholeFile(Path("log.txt"), "earlier run\r\n");
  const Snapshot others = Untouched();

  EXPECT_EQ(Run({"/VERYSILENT", "/LOG=" + Path("log.txt")}), kUninstallDone);

  EXPECT_TRUE(toolkit_.messages.empty());
  // Only the uninstaller is left, for its copy to remove once it has ended.
  EXPECT_EQ(TreeSnapshot(destination_),
            (Snapshot{{"uninstall.exe", "content of Synth App/uninstall.exe"}}));
  EXPECT_FALSE(Exists("Desktop/Synth App.lnk"));
  EXPECT_FALSE(HasEntry());
  Snapshot after = Untouched();
  after.erase("log.txt");
  Snapshot before = others;
  before.erase("log.txt");
  EXPECT_EQ(after, before);
  EXPECT_EQ(
      services_.temporary_copies,
      std::vector<std::string>{"\"/FINISH=" + program_ + "\" \"/LOG=" + Path("log.txt") + "\""});
  // The copy is arranged before the entry goes: without it the entry would stay.
  const auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < journal_.size(); ++i) {
      if (journal_[i].starts_with(prefix)) return i;
    }
    return journal_.size();
  };
  EXPECT_LT(at("temporary copy"), at("delete key"));

  const std::string log = ReadWholeFile(Path("log.txt"));
  EXPECT_TRUE(log.starts_with("earlier run\r\n")) << log;
  for (const std::string& line :
       {"removed " + destination_ + "\\data\\a.txt", "removed " + shortcut_,
        "removed the registry entry HKEY_CURRENT_USER" + kKey, std::string("exit status 0")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(UninstallerTest, AnUpdateStoppedHalfWayIsRolledBackAndThenRemoved) {
  Install(false);
  const Snapshot others = Untouched();
  {
    // The next version was killed while it wrote a file that the earlier
    // version did not have, and after it had moved a folder aside.
    InstallJournal killed(destination_, {}, JournalDurability::kFile);
    killed.MakeFolders({"plugins"});
    const InstallJournal::FileTicket ticket = killed.BeginFile({"plugins"}, "new.dll");
    ASSERT_TRUE(killed.FileOf(ticket).Write("half", 4));
    const InstallJournal::FileTicket again = killed.BeginFile({}, "Synth.exe");
    ASSERT_TRUE(killed.FileOf(again).Write("MZ", 2));
  }
  EXPECT_EQ(Run({"/VERYSILENT", "/LOG=" + Path("log.txt")}), kUninstallDone);
  EXPECT_EQ(TreeSnapshot(destination_),
            (Snapshot{{"uninstall.exe", "content of Synth App/uninstall.exe"}}));
  EXPECT_FALSE(HasEntry());
  Snapshot after = Untouched();
  after.erase("log.txt");
  EXPECT_EQ(after, others);
  EXPECT_NE(
      ReadWholeFile(Path("log.txt")).find("An earlier run was interrupted; it was rolled back"),
      std::string::npos);
}

TEST_F(UninstallerTest, InteractiveRunAsksAndSaysItIsDone) {
  Install(false);
  toolkit_.Answer({ui::MessageResult::kYes, ui::MessageResult::kOk});
  EXPECT_EQ(Run({}), kUninstallDone);
  ASSERT_EQ(toolkit_.messages.size(), 2u);
  EXPECT_EQ(toolkit_.messages[0].text, "Remove Synth App and all of its components?");
  EXPECT_EQ(toolkit_.messages[0].buttons, ui::MessageButtons::kYesNo);
  EXPECT_EQ(toolkit_.messages[1].text, "Synth App was removed.");
  EXPECT_EQ(toolkit_.messages[1].kind, ui::MessageKind::kInformation);
  EXPECT_FALSE(Exists("Synth App/Synth.exe"));
  EXPECT_FALSE(HasEntry());
}

// What deployment tools pass: /S asks nothing, as /VERYSILENT does, and the
// others are accepted with it.
TEST_F(UninstallerTest, TheSwitchesOfDeploymentToolsRemoveWithoutAQuestion) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"/S"}, {"-s", "/NORESTART"}, {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/norestart"}}) {
    SCOPED_TRACE(arguments[0]);
    Install(false);
    EXPECT_EQ(Run(arguments), kUninstallDone);
    EXPECT_TRUE(toolkit_.messages.empty());
    EXPECT_FALSE(Exists("Synth App/Synth.exe"));
    EXPECT_FALSE(HasEntry());
  }
  // A wrong command line with /S is told to nobody.
  EXPECT_EQ(Run({"/S", "/QUIET"}), kUninstallUsage);
  EXPECT_TRUE(toolkit_.messages.empty());
}

TEST_F(UninstallerTest, AnsweringNoRemovesNothing) {
  Install(false);
  const Snapshot before = TreeSnapshot(dir_.path());
  toolkit_.Answer({ui::MessageResult::kNo});
  EXPECT_EQ(Run({}), kUninstallDeclined);
  EXPECT_EQ(TreeSnapshot(dir_.path()), before);
  EXPECT_TRUE(HasEntry());
  EXPECT_TRUE(services_.temporary_copies.empty());
  EXPECT_TRUE(services_.deleted_keys.empty());
}

// A script changed after the install: one line that the install does not
// write refuses the whole removal, whatever the other lines say.
TEST_F(UninstallerTest, ATamperedScriptRemovesNothing) {
  Install(false);
  const std::string original = Script();
  const std::string d = destination_;
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> change;
    std::string named;  // the line the message names
  } cases[] = {
      {"a file outside the folder",
       [&](const std::string& s) { return "del \"" + Path("beside.txt") + "\"\r\n" + s; },
       "Line 1: del \"" + Path("beside.txt") + "\""},
      {"a command after a path",
       [&](const std::string& s) {
         const size_t end = s.find("\r\n");
         return s.substr(0, end) + " & rd /s /q C:\\" + s.substr(end);
       },
       " & rd /s /q C:\\"},
      {"a second shortcut",
       [&](const std::string& s) {
         const size_t reg = s.find("reg delete");
         return s.substr(0, reg) + "del \"" + services_.folders[kCsidlDesktopDirectory] +
                "Other.lnk\"\r\n" + s.substr(reg);
       },
       "Other.lnk"},
      {"a parent folder", [&](const std::string& s) { return "rd \"" + d + "\\..\\\"\r\n" + s; },
       "Line 1: rd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(Path("Synth App/uninstall.bat"), c.change(original));
    const Snapshot before = TreeSnapshot(dir_.path());
    EXPECT_EQ(Run({"/SILENT"}), kUninstallNoScript);
    toolkit_.Answer({ui::MessageResult::kOk});
    EXPECT_EQ(Run({}), kUninstallNoScript);
    EXPECT_EQ(TreeSnapshot(dir_.path()), before);
    EXPECT_TRUE(HasEntry());
    ASSERT_FALSE(toolkit_.messages.empty());
    const std::string& message = toolkit_.messages.back().text;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find("Nothing was removed."), std::string::npos) << message;
  }
  EXPECT_TRUE(services_.temporary_copies.empty());
  EXPECT_TRUE(services_.deleted_keys.empty());
}

TEST_F(UninstallerTest, AnEntryOfAnotherInstallationRefusesTheScript) {
  Install(false);
  services_.registry[{root_, kKey}]["InstallLocation"] = Path("Other App");
  const Snapshot before = TreeSnapshot(dir_.path());
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallNoScript);
  EXPECT_EQ(TreeSnapshot(dir_.path()), before);
  EXPECT_TRUE(HasEntry());
}

// Started by another path to its own folder (a short name on Windows, a link
// here), the uninstaller still knows the script's destination as its own;
// a copy of the script in another folder is refused.
TEST_F(UninstallerTest, TheOwnFolderByAnotherPath) {
  Install(false);
  ASSERT_TRUE(CreateDirectories(Path("Copy")));
  WriteWholeFile(Path("Copy/uninstall.bat"), Script());
  const Snapshot before = TreeSnapshot(dir_.path());
  program_ = Path("Copy/uninstall.exe");
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallNoScript);
  EXPECT_EQ(TreeSnapshot(dir_.path()), before);

  if (!MakeTestLink(destination_, Path("Alias"), true))
    GTEST_SKIP() << "this system makes no links";
  program_ = Path("Alias/uninstall.exe");
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallDone);
  EXPECT_FALSE(Exists("Synth App/Synth.exe"));
  EXPECT_FALSE(HasEntry());
}

TEST_F(UninstallerTest, AMissingScriptRemovesNothing) {
  ASSERT_FALSE(Exists("Synth App/uninstall.bat"));
  const Snapshot before = TreeSnapshot(dir_.path());
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallNoScript);
  toolkit_.Answer({ui::MessageResult::kOk});
  EXPECT_EQ(Run({}), kUninstallNoScript);
  EXPECT_EQ(TreeSnapshot(dir_.path()), before);
  ASSERT_EQ(toolkit_.messages.size(), 1u);
  EXPECT_NE(toolkit_.messages[0].text.find("Cannot find the uninstall script"), std::string::npos);
}

TEST_F(UninstallerTest, WithoutAnEntryTheTitleIsTheFolderName) {
  Install(false);
  services_.registry.clear();
  toolkit_.Answer({ui::MessageResult::kYes, ui::MessageResult::kOk});
  EXPECT_EQ(Run({}), kUninstallDone);
  EXPECT_EQ(toolkit_.messages[0].text, "Remove Synth App and all of its components?");
}

TEST_F(UninstallerTest, TheTitleComesFromTheEntry) {
  Install(false);
  services_.registry[{root_, kKey}]["DisplayName"] = "Shown Name";
  toolkit_.Answer({ui::MessageResult::kNo});
  EXPECT_EQ(Run({}), kUninstallDeclined);
  EXPECT_EQ(toolkit_.messages[0].text, "Remove Shown Name and all of its components?");
}

TEST_F(UninstallerTest, AnEntryOfAllUsersNeedsAnAdministrator) {
  Install(true);
  services_.administrator = false;
  const Snapshot before = TreeSnapshot(dir_.path());

  // Unattended: no prompt, status 5.
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallNeedsAdmin);
  EXPECT_TRUE(services_.elevated.empty());

  // Asked first, then restarted elevated with the same arguments; its status is ours.
  services_.elevated_status = 0;
  toolkit_.Answer({ui::MessageResult::kYes});
  EXPECT_EQ(Run({"/LOG=" + Path("a b.log")}), 0);
  ASSERT_EQ(services_.elevated.size(), 1u);
  EXPECT_EQ(services_.elevated[0].file, program_);
  EXPECT_EQ(services_.elevated[0].parameters, "\"/LOG=" + Path("a b.log") + "\" /ELEVATED");

  // A declined prompt.
  services_.elevated_status = std::nullopt;
  toolkit_.Answer({ui::MessageResult::kYes, ui::MessageResult::kOk});
  EXPECT_EQ(Run({}), kUninstallNeedsAdmin);
  EXPECT_EQ(toolkit_.messages.back().text,
            "Administrator rights are needed to remove Synth App.\r\n\r\nNothing was removed.");

  // The elevated run asks nothing more, and never restarts again.
  toolkit_.Answer({ui::MessageResult::kOk});
  EXPECT_EQ(Run({"/ELEVATED"}), kUninstallNeedsAdmin);
  EXPECT_EQ(services_.elevated.size(), 2u);

  Snapshot after = TreeSnapshot(dir_.path());
  after.erase("a b.log");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(HasEntry());

  // With the rights, the elevated run removes without a question.
  services_.administrator = true;
  toolkit_.Answer({ui::MessageResult::kOk});
  EXPECT_EQ(Run({"/ELEVATED"}), kUninstallDone);
  EXPECT_EQ(toolkit_.messages.back().text, "Synth App was removed.");
  EXPECT_FALSE(HasEntry());
}

TEST_F(UninstallerTest, OnlyTheTitlesLinkToThisDestinationGoesFromThePlugInFolders) {
  Install(false);
  ASSERT_TRUE(CreateDirectories(Path("Other")));
  WriteWholeFile(Path("Other/keep.txt"), "another program's");
  if (!MakeTestLink(destination_, Path("Program Files/VSTPlugins/Synth App"), true) ||
      !MakeTestLink(Path("Other"), Path("Program Files/Steinberg/VSTPlugins/Synth App"), true)) {
    GTEST_SKIP() << "this system makes no links";
  }
  ASSERT_TRUE(CreateDirectories(Path("Program Files/Common Files/VST3/Synth App")));
  WriteWholeFile(Path("Program Files/Common Files/VST3/Synth App/own.txt"), "a real folder");
  const Snapshot before = TreeSnapshot(Path("Program Files"));

  // Links in Program Files are an administrator's to remove.
  services_.administrator = false;
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallNeedsAdmin);
  EXPECT_EQ(TreeSnapshot(Path("Program Files")), before);

  services_.administrator = true;
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallDone);
  Snapshot want = before;
  want.erase("VSTPlugins/Synth App");
  EXPECT_EQ(TreeSnapshot(Path("Program Files")), want);
  EXPECT_EQ(ReadWholeFile(Path("Other/keep.txt")), "another program's");
}

// Two installs of one title in two folders write one shortcut name: the
// shortcut goes only with the install it points into, and the removal is
// complete without it.
TEST_F(UninstallerTest, TheShortcutGoesOnlyWhenItPointsIntoTheDestination) {
  struct Case {
    const char* name;
    std::optional<std::string> target;  // nothing: the link cannot be read
    bool removed;
    std::string logged;
  } cases[] = {
      {"into the destination", Path("Synth App/Synth.exe"), true, "removed " + shortcut_},
      {"into a subfolder, other case", Path("SYNTH APP/data/a.txt"), true, "removed " + shortcut_},
      {"another folder of the title", Path("Synth App 2/Synth.exe"), false,
       "kept " + shortcut_ + ": it points at " + Path("Synth App 2/Synth.exe") + ", outside " +
           destination_},
      {"the folder above", Path("Synth.exe"), false, "kept " + shortcut_ + ": it points at"},
      {"unreadable", std::nullopt, false, "kept " + shortcut_ + ": its target cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* file : {"Synth App/Synth.exe", "Synth App/uninstall.exe"}) {
      WriteWholeFile(Path(file), "content");
    }
    WriteWholeFile(shortcut_, "a shell link");
    Install(false);
    services_.shortcut_targets.clear();
    if (c.target) services_.shortcut_targets[shortcut_] = *c.target;
    std::remove(Path("log.txt").c_str());

    EXPECT_EQ(Run({"/VERYSILENT", "/LOG=" + Path("log.txt")}), kUninstallDone);
    EXPECT_EQ(Exists("Desktop/Synth App.lnk"), !c.removed);
    EXPECT_FALSE(Exists("Synth App/Synth.exe"));
    EXPECT_FALSE(HasEntry());
    const std::string log = ReadWholeFile(Path("log.txt"));
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST_F(UninstallerTest, LinksInTheDestinationGoAsLinksAndAreNeverEntered) {
  Install(false);
  ASSERT_TRUE(CreateDirectories(Path("outside/sub")));
  WriteWholeFile(Path("outside/a.txt"), "not ours");
  WriteWholeFile(Path("outside/sub/b.txt"), "not ours either");
  ASSERT_EQ(DeleteFileAt(Path("Synth App/data/a.txt")), Removal::kRemoved);
  ASSERT_EQ(DeleteFileAt(Path("Synth App/data/sub/b.txt")), Removal::kRemoved);
  ASSERT_EQ(RemoveEmptyDirectory(Path("Synth App/data/sub")), Removal::kRemoved);
  // A link where a file was installed, and one where a folder was.
  if (!MakeTestLink(Path("outside/a.txt"), Path("Synth App/data/a.txt"), false) ||
      !MakeTestLink(Path("outside/sub"), Path("Synth App/data/sub"), true)) {
    GTEST_SKIP() << "this system makes no links";
  }
  const Snapshot outside = TreeSnapshot(Path("outside"));
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallDone);
  EXPECT_EQ(TreeSnapshot(Path("outside")), outside);
  EXPECT_EQ(TreeSnapshot(destination_),
            (Snapshot{{"uninstall.exe", "content of Synth App/uninstall.exe"}}));
}

TEST_F(UninstallerTest, WhatWasNotInstalledStaysWithItsFolders) {
  Install(false);
  WriteWholeFile(Path("Synth App/data/settings.ini"), "the user's");
  toolkit_.Answer({ui::MessageResult::kYes, ui::MessageResult::kOk});
  EXPECT_EQ(Run({}), kUninstallDone);
  EXPECT_EQ(TreeSnapshot(destination_),
            (Snapshot{{"data", "<dir>"},
                      {"data/settings.ini", "the user's"},
                      {"uninstall.exe", "content of Synth App/uninstall.exe"}}));
  EXPECT_FALSE(HasEntry());
  EXPECT_EQ(toolkit_.messages.back().text,
            "Synth App was removed.\r\n\r\nThe folder \"" + destination_ +
                "\" was kept: it holds files that were not installed with Synth App.");
}

// What cannot go stays listed: the entry, the uninstaller and a script of
// what is left, so that a second run finishes the job.
TEST_F(UninstallerTest, WhatRemainsIsListedAndASecondRunFinishes) {
  Install(false);
  services_.key_removal = Removal::kDenied;
  toolkit_.Answer({ui::MessageResult::kYes, ui::MessageResult::kOk});
  EXPECT_EQ(Run({}), kUninstallIncomplete);
  EXPECT_EQ(toolkit_.messages.back().kind, ui::MessageKind::kWarning);
  EXPECT_EQ(toolkit_.messages.back().text,
            "Synth App could not be removed completely.\r\n\r\nThese could not be removed:\r\n"
            "HKEY_CURRENT_USER" +
                kKey + " (access denied)\r\n\r\nRun the uninstaller again to finish.");
  EXPECT_TRUE(HasEntry());
  EXPECT_EQ(Script(), UninstallScriptText({"del \"" + destination_ + "\\uninstall.exe\"",
                                           "reg delete HKEY_CURRENT_USER" + kKey + " /f",
                                           "del \"" + destination_ + "\\uninstall.bat\"",
                                           "rd \"" + destination_ + "\""}));

  services_.key_removal.reset();
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallDone);
  EXPECT_FALSE(HasEntry());
  EXPECT_FALSE(Exists("Synth App/uninstall.bat"));
}

TEST_F(UninstallerTest, WithoutItsCopyTheUninstallerKeepsTheEntryAndTheScript) {
  Install(false);
  services_.temporary_copy_starts = false;
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallIncomplete);
  EXPECT_FALSE(Exists("Synth App/Synth.exe"));
  EXPECT_TRUE(HasEntry());
  EXPECT_TRUE(services_.deleted_keys.empty());
  EXPECT_EQ(Script(), UninstallScriptText({"del \"" + destination_ + "\\uninstall.exe\"",
                                           "reg delete HKEY_CURRENT_USER" + kKey + " /f",
                                           "del \"" + destination_ + "\\uninstall.bat\"",
                                           "rd \"" + destination_ + "\""}));
}

TEST_F(UninstallerTest, UsageErrors) {
  Install(false);
  const Snapshot before = TreeSnapshot(dir_.path());
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"/VERYSILENT", "/QUIET"},
           {"/SILENT", "C:\\Other"},
           {"/VERYSILENT", "/LOG"},
           {"-verysilent", "-silent", "/LOG=" + Path("no/such/folder/x.log")}}) {
    EXPECT_EQ(Run(arguments), kUninstallUsage) << arguments[1];
  }
  EXPECT_TRUE(toolkit_.messages.empty());  // all of them silent
  toolkit_.Answer({ui::MessageResult::kOk});
  EXPECT_EQ(Run({"/X"}), kUninstallUsage);
  ASSERT_EQ(toolkit_.messages.size(), 1u);
  EXPECT_NE(toolkit_.messages[0].text.find("Usage: uninstall.exe"), std::string::npos);
  EXPECT_EQ(TreeSnapshot(dir_.path()), before);
}

TEST_F(UninstallerTest, TheCopyRemovesTheUninstallerAndTheEmptyFolderOnlyAfterAFullRemoval) {
  Install(false);
  const std::vector<std::string> finish = {"/FINISH=" + program_};

  // Not started by the uninstaller: nothing happens.
  services_.starter_ended = false;
  EXPECT_EQ(Run(finish), kUninstallUsage);
  services_.starter_ended = true;
  // The script is still there: the removal was not complete.
  const Snapshot before = TreeSnapshot(dir_.path());
  EXPECT_EQ(Run(finish), kUninstallDone);
  EXPECT_EQ(TreeSnapshot(dir_.path()), before);

  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallDone);
  EXPECT_TRUE(Exists("Synth App/uninstall.exe"));
  EXPECT_EQ(Run(finish), kUninstallDone);
  EXPECT_FALSE(Exists("Synth App"));
  EXPECT_EQ(ReadWholeFile(Path("beside.txt")), "content of beside.txt");
  EXPECT_TRUE(toolkit_.messages.empty());
  EXPECT_EQ(services_.starter_waits, (std::vector<int>{-1, -1, -1}));
  // Each copy takes its own folder away first, before it waits for anything:
  // a copy stopped while it waits leaves no folder.
  EXPECT_EQ(services_.own_folder_leaves, 3);
  const auto leave = std::find(journal_.begin(), journal_.end(), "leave own folder");
  const auto wait = std::find(journal_.begin(), journal_.end(), "wait for starter");
  EXPECT_LT(leave, wait);
}

TEST_F(UninstallerTest, TheCopyKeepsAFolderThatHoldsOtherFiles) {
  Install(false);
  WriteWholeFile(Path("Synth App/notes.txt"), "the user's");
  EXPECT_EQ(Run({"/VERYSILENT"}), kUninstallDone);
  EXPECT_EQ(Run({"/FINISH=" + program_}), kUninstallDone);
  EXPECT_EQ(TreeSnapshot(destination_), (Snapshot{{"notes.txt", "the user's"}}));
}

}  // namespace
}  // namespace zipsetup
