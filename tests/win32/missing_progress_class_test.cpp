// The setup window where the system cannot make a progress bar (its class is
// not to be had, as without the system's common controls): it comes up all
// the same, with every other control.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frm_main.h"
#include "core/fake_services.h"
#include "system/win32/system_library_win32.h"
#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {
namespace {

TEST(MissingProgressClassTest, TheWindowComesUpWithoutItsProgressBar) {
  // Registered, then taken away again: a later load of comctl32 registers
  // nothing more.
  ASSERT_TRUE(zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES));
  ASSERT_TRUE(UnregisterClassW(PROGRESS_CLASSW, GetModuleHandleW(L"comctl32.dll")))
      << "error " << GetLastError();

  std::vector<std::string> journal;
  zipsetup::testing::FakeServices services(journal);
  Win32Toolkit toolkit(GetModuleHandleW(nullptr));
  TfrmMain form(toolkit, services, ProgramStart{}, false);
  FormWindow& window = toolkit.Attach(form);
  window.Show();
  EXPECT_TRUE(IsWindowVisible(window.hwnd()));
  EXPECT_FALSE(window.ChildWindow(form.prbProgress));
  EXPECT_TRUE(window.ChildWindow(form.cmbFolder));
  EXPECT_TRUE(window.ChildWindow(form.chbLaunch));
  EXPECT_TRUE(window.ChildWindow(form.btnFolder));
}

}  // namespace
}  // namespace zipsetup::ui::win32
